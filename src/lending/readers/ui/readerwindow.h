// ReaderWindow is the form fDZGL.
#pragma once

#include "lending/readers/readerservice.h"
#include "lending/readers/ui/readercamera.h"
#include "lending/readers/ui/readertypesdialog.h"
#include "lending/shell/desk.h"

#include <QPointer>
#include <QWidget>

// QPushButton and the two classes below are only forward-declared, because this header refers to
// them just through pointers.
class QPushButton;

namespace lendora::readers {

class ReaderFields;
class ReaderSearch;

// 读者管理: the readers, one record at a time, with photo; add under a proposed number, edit (also
// renumbering), delete.
class ReaderWindow : public QWidget {
    Q_OBJECT
public:
    // The window keeps references to desk and prompts, so both must outlive it, while the showList
    // callable is stored by value.
    ReaderWindow(shell::Desk& desk, shell::ShellPrompts& prompts, ListShower showList, QWidget* parent = nullptr);
    ~ReaderWindow() override;

    // Returns the mode last set through setMode, whose values the private declaration lists.
    int mode() const { return m_mode; }
    const QString& currentPhotoFile() const { return m_strCurFile; }
    // Returns null once the camera widget has been destroyed, since the member is a QPointer.
    ReaderCamera* cameraWindow() const { return m_camera; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setMode(int mode); // 0 browse, 1 adding, 2 editing
    void search();
    void rowClicked();
    void addClicked();
    void editClicked();
    void deleteClicked();
    void typeChanged();
    void choosePhoto();
    void clearPhoto();
    void takePhoto();
    void usePhotoFile(const QString& path);
    std::optional<QByteArray> photoToSave() const;
    void present(const Outcome& outcome);
    bool mayClose();

    shell::Desk& m_desk;
    shell::ShellPrompts& m_prompts;
    ListShower m_showList;
    ReaderService m_service;
    // Starts at 0, so a new window opens in browse mode.
    int m_mode = 0;
    QString m_strCurFile;
    QString m_oldNumber;
    qint64 m_takenCounter = 0;
    // Clears itself when the camera window is deleted, so a dangling pointer is never handed out.
    QPointer<ReaderCamera> m_camera;

    ReaderSearch* m_search = nullptr;
    ReaderFields* m_fields = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdList = nullptr;
    QPushButton* cmdPhoto = nullptr;
    QPushButton* cmdNoPhoto = nullptr;
    QPushButton* cmdCamera = nullptr;
};

} // namespace lendora::readers
