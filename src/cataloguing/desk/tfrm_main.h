#pragma once

#include "cataloguing/desk/autoentry.h"
#include "cataloguing/desk/cataloguelookup.h"
#include "cataloguing/desk/formcontrols.h"
#include "cataloguing/opac/cataloguesettings.h"
#include "core/clock.h"

#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QLayout;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace catalix::marc {
class TMarc;
}
namespace catalix::opac {
class CoverFetcher;
class TNlcSession;
} // namespace catalix::opac

namespace catalix::desk {

class RecordTab;
class TBasicDm;
class TFra_MyGrid;

// The questions and message boxes of the window; tests set their own answers.
struct DeskPrompts {
    // A Yes/No question with No preselected; true for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> question;
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)> message;

    static DeskPrompts boxes();
};

// The one window of Catalix: an ISBN or ISSN in, the catalogue's record into the form, numbers, a save
// into the library database; the record as it came shown in a MARC view with its verification
// messages, and below each form the entries of today.
class TFrm_main : public QMainWindow {
    Q_OBJECT

public:
    TFrm_main(TBasicDm& dm, const lendora::Clock& clock, const opac::CatalogueSettings& settings,
              QWidget* parent = nullptr);
    ~TFrm_main() override;

    void setPrompts(DeskPrompts prompts) { m_prompts = std::move(prompts); }

    // What the first showing does (FormShow): clears both forms, checks the catalogue, fills the lists.
    // `checkCatalogue` false leaves the lookup buttons as they are (tests that start offline).
    void FormShow(bool checkCatalogue = true);
    // Timer1: today's entries into both grids.
    void loadToday();

    // Button handlers, reachable for tests as a click would reach them.
    void lookUpBook();
    void lookUpPeriodical();
    void saveBook();
    void savePeriodical();
    void generateBookNumber();
    void generatePeriodicalNumber();
    void clearBookForm();
    void clearPeriodicalForm();

    // Whether a lookup of either kind is still running.
    bool lookupRunning() const;
    QString nlcSession() const { return m_nlcSession; }
    TFra_MyGrid* bookGrid() const;
    TFra_MyGrid* periodicalGrid() const;
    // The cover picture's bytes held for the next save; empty when none.
    const QByteArray& bookCover() const { return m_bookCover; }
    marc::TMarc& bookMarc() { return *m_bookMarc; }

    // Takes the session (the catalogue check's outcome) as the session thread hands it over.
    void sessionArrived(const QString& session);
    // The Z39.50 targets and the lookup order both lookups use from now on.
    void setZ3950Settings(const marc::Z3950Settings& settings);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What only the book tab has: the copy options with the sequence mode, and the cover picture.
    QLayout* buildCopyOptions(QWidget* page);
    QLayout* buildCoverColumn(QWidget* details);
    void fillLists();
    void bookLookupFinished(const LookupResult& result);
    void periodicalLookupFinished(const LookupResult& result);
    void coverArrived(const QByteArray& picture);
    // Cancels the lookup (and for books the cover) still running for the form, which is about to
    // hold something else.
    void dropBookLookup();
    void dropPeriodicalLookup();
    void setCover(const QByteArray& bytes);
    void bookClassChanged();
    void periodicalClassChanged();
    void reloadBook(const QVariantHash& row);
    void reloadPeriodical(const QVariantHash& row);
    BookForm bookFromControls() const;
    PeriodicalForm periodicalFromControls() const;
    CopyPlan copyPlan() const;
    void showOutcome(const SaveOutcome& outcome, QWidget* numberField, const QHash<int, QWidget*>& focus);
    void setCaptionSuffix(const QString& suffix);
    // The lookup buttons work when the web catalogue gave a session or a Z39.50 target is set.
    bool lookupAvailable() const;

    TBasicDm& m_dm;
    const lendora::Clock& m_clock;
    opac::CatalogueSettings m_settings;
    AutoEntryService m_service;
    DeskPrompts m_prompts = DeskPrompts::boxes();

    QString m_nlcSession;
    std::unique_ptr<marc::TMarc> m_bookMarc;
    std::unique_ptr<marc::TMarc> m_periodicalMarc;
    CatalogueLookup* m_bookLookup;
    CatalogueLookup* m_periodicalLookup;
    opac::CoverFetcher* m_coverFetcher;
    QPointer<opac::TNlcSession> m_sessionThread;
    QByteArray m_bookCover;
    bool m_shown = false;
    bool m_gridsConnected = false;

    QTabWidget* m_tabs = nullptr;         // PageControl1
    RecordTab* m_bookTab = nullptr;       // 图书查询, over 书籍资料
    RecordTab* m_periodicalTab = nullptr; // 期刊查询, over 期刊资料

    QLabel* m_coverPicture = nullptr;            // img_book
    QLabel* m_sessionLabel = nullptr;            // lbl_nlc_session, hidden
    QLabel* m_recordsFound = nullptr;            // label34, hidden: the hits of the last lookup
    QRadioButton* m_copyOptions[5] = {};         // radioFB1..5, as CopyOption
    QLineEdit* m_copyCount = nullptr;            // EditFBSL: 书籍为复本，数量为
    QLineEdit* m_volumeCount = nullptr;          // EditFBSL2: 书籍为卷或集,数量
    QLineEdit* m_volumeWord = nullptr;           // EditJJ: 卷
    QRadioButton* m_sequenceIncrement = nullptr; // RadioZCH1: 种次号递增
    QRadioButton* m_sequenceKeep = nullptr;      // RadioZCH2: 种次号不变
};

} // namespace catalix::desk
