// OptionsWindow is the form fXTSZ.
#pragma once

#include "lending/shell/optionsservice.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace lendora::shell {

class cMsg;
class Desk;
class ShellPrompts;

// The options window "系统设置": backup, background picture, card validity, holding mode, the
// overdue list at login, and the numbering of books, periodicals and readers.
class OptionsWindow : public QDialog {
    Q_OBJECT
public:
    // `showPicture` puts a chosen picture into the main window's background at once; false when the
    // file is not a picture.
    OptionsWindow(Desk& desk, cMsg& messages, ShellPrompts& prompts, std::function<bool(const QString&)> showPicture,
                  QWidget* parent = nullptr);

    // The form as the boxes hold it now.
    OptionsForm form() const;

private:
    struct NumberingBoxes {
        QLineEdit* width = nullptr;
        QLineEdit* prefix = nullptr;
        QLineEdit* current = nullptr;
        QLineEdit* suffix = nullptr;
    };
    QWidget* numberingGroup(const QString& kind, const QString& name, NumberingBoxes* boxes);
    void fill(const OptionsForm& form);
    void browsePicture();
    void browseBackup();
    void save();

    Desk& m_desk;
    cMsg& m_messages;
    ShellPrompts& m_prompts;
    std::function<bool(const QString&)> m_showPicture;
    OptionsForm m_shown;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* txtPicPath = nullptr;
    QCheckBox* cekBackUp = nullptr;
    QLineEdit* txtBackUpPath = nullptr;
    QPushButton* cmdBackUpPath = nullptr;
    QCheckBox* cekOverdue = nullptr;
    QCheckBox* cekMode = nullptr;
    QLineEdit* txtCardYears = nullptr;
    QLineEdit* txtTitle = nullptr;
    QCheckBox* cekBySite = nullptr;
    QLineEdit* txtDataPath = nullptr;
    QLineEdit* cekLinkDate = nullptr;
    NumberingBoxes m_books;
    NumberingBoxes m_periodicals;
    NumberingBoxes m_readers;
};

} // namespace lendora::shell
