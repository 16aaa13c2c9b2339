#pragma once

// Steps of EmbeddedRcloneManager, for its implementation and its tests; not part of its interface.
namespace embeddedrclone::detail {

// Whether a TCP server cannot bind to the port on the IPv4 loopback address (someone listens there).
bool _isPortInUse(int port);

} // namespace embeddedrclone::detail
