/*
 * Hands out notice slots that cycle from 1 to 4 and remembers the last text, so a repeated text
 * gets no slot; notices report back when they time out or are closed by hand.
 */
#include "lending/shell/noticeboard.h"

namespace lendora::shell {

std::optional<int> NoticeBoard::place(const QString& text) {
    if (isRepeat(text)) {
        return std::nullopt;
    }
    m_lastText = text;
    // Cycles the slot: from 0 it goes to 1, from 3 to 4, and from 4 (4 % 4 + 1) back to 1.
    m_slotCounter = m_slotCounter % SlotCount + 1;
    return m_slotCounter;
}

void NoticeBoard::timedOut(int slot) {
    if (m_slotCounter == slot) {
        m_slotCounter = 0;
    }
    m_lastText.clear();
}

void NoticeBoard::closedByHand(int slot) {
    if (m_slotCounter == slot) {
        m_slotCounter = 0;
    }
}

} // namespace lendora::shell
