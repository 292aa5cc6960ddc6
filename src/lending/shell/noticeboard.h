#pragma once

#include <QString>

#include <optional>

namespace lendora::shell {

// The state every pop-up notice of the desk shares: the text of the last notice shown and the slot
// counter of the last notice placed. One board belongs to the desk's notice service; notices only
// report to it when they time out or are closed by hand.
class NoticeBoard {
public:
    static constexpr int SlotCount = 4;

    // True when `text` equals the text of the last notice shown, so showing it would do nothing.
    bool isRepeat(const QString& text) const { return text == m_lastText; }

    // Places a new notice: remembers its text and hands out the next slot (1..4, after 4 comes 1).
    // Returns no slot, and changes nothing, when the text repeats the last notice shown.
    std::optional<int> place(const QString& text);

    // A notice of `slot` reached its time-out: the slot counter goes back to 0 if it still points at
    // that slot, and the last-text memory is cleared (whatever it holds by now).
    void timedOut(int slot);

    // A notice of `slot` was hidden by a click: the counter goes back to 0 if it still points at that
    // slot. The last-text memory is kept until the notice's time-out.
    void closedByHand(int slot);

    int slotCounter() const { return m_slotCounter; }
    const QString& lastText() const { return m_lastText; }

private:
    QString m_lastText;
    int m_slotCounter = 0;
};

} // namespace lendora::shell
