#pragma once

// The numeric codes of Discord's gateway and interactions that the bot speaks, each with the protocol's own
// value. They go on the wire as JSON numbers through discord::wire; codes read from the wire that no
// enumerator names are left to the reader's default.
namespace discord {

// Gateway opcodes ("op" of a gateway frame).
enum class GatewayOp { dispatch = 0, heartbeat = 1, identify = 2, reconnect = 7, invalidSession = 9, hello = 10 };

// Interaction types ("type" of an interaction) that the bot acts on.
enum class InteractionType { applicationCommand = 2 };

// Answer types of an interaction callback ("type" of the callback's body).
enum class InteractionCallbackType { channelMessageWithSource = 4, deferredChannelMessageWithSource = 5 };

// Message flags ("flags" of a message), a bit set.
enum class MessageFlag { ephemeral = 1 << 6 };

// Option types of an application command ("type" of an option).
enum class CommandOptionType { string = 3 };

template<typename Code> constexpr int wire(Code code)
{
    return static_cast<int>(code);
}

} // namespace discord
