/*
 * Each set method copies the state with one flag raised and leaves the others alone; flags are
 * lowered only by resetState(), all four together. Raising a flag twice emits changed() once.
 */
#include "controller/state/CopyCutPasteStateNotifier.h"

CopyCutPasteStateNotifier &CopyCutPasteStateNotifier::instance()
{
    static auto *notifier = new CopyCutPasteStateNotifier;
    return *notifier;
}

void CopyCutPasteStateNotifier::resetState()
{
    setState({});
}

void CopyCutPasteStateNotifier::setCopyPressed()
{
    setState(m_state.copyWith(true));
}

void CopyCutPasteStateNotifier::setCutPressed()
{
    // The arguments are positional, and std::nullopt keeps a flag as it is.
    setState(m_state.copyWith(std::nullopt, true));
}

void CopyCutPasteStateNotifier::setPastePressed()
{
    setState(m_state.copyWith(std::nullopt, std::nullopt, true));
}

void CopyCutPasteStateNotifier::setCopyWaiting()
{
    setState(m_state.copyWith(std::nullopt, std::nullopt, std::nullopt, true));
}

void CopyCutPasteStateNotifier::setState(const CopyCutPasteState &state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT changed();
}
