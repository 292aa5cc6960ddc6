#pragma once

#include "cataloguing/desk/autoentry.h"
#include "cataloguing/desk/cataloguelookup.h"
#include "cataloguing/opac/cataloguesettings.h"
#include "core/clock.h"

#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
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

class TBasicDm;
class TFra_MyGrid;
class TMarcGridView;

// The questions and message boxes of the window; tests set their own answers.
struct DeskPrompts {
    // A Yes/No question with No preselected; true for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> question;
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)> message;

    static DeskPrompts boxes();
};

// The date formats the desk writes and shows.
inline constexpr const char16_t* ShortDateFormat = u"yyyy-MM-dd";
inline constexpr const char16_t* LongDateFormat = u"yyyy'年'M'月'd'日'";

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
    void btn_nlcClick();
    void btn_issnClick();
    void ButtonSaveClick();
    void ButtonSave2Click();
    void ButtonSCBHClick();
    void ButtonSCBHQKClick();
    void clearBookForm();
    void clearPeriodicalForm();

    // Whether a lookup of either kind is still running.
    bool lookupRunning() const;
    QString NlcSession() const { return m_nlcSession; }
    TFra_MyGrid* bookGrid() const { return m_bookGrid; }
    TFra_MyGrid* periodicalGrid() const { return m_periodicalGrid; }
    // The cover picture's bytes held for the next save; empty when none.
    const QByteArray& bookCover() const { return m_bookCover; }
    marc::TMarc& Marc1() { return *m_bookMarc; }

    // Takes the session (the catalogue check's outcome) as the session thread hands it over.
    void sessionArrived(const QString& session);
    // The Z39.50 targets and the lookup order both lookups use from now on.
    void setZ3950Settings(const marc::Z3950Settings& settings);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBookTab();
    QWidget* buildPeriodicalTab();
    QGroupBox* buildMarcView(const QString& suffix, TMarcGridView** view, QListWidget** messages);
    void fillLists();
    void bookLookupFinished(const LookupResult& result);
    void periodicalLookupFinished(const LookupResult& result);
    void showRecord(marc::TMarc& marc, QListWidget* messages);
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
    void applyRow(const QHash<QString, QWidget*>& controls, const QVariantHash& row, const QStringList& skip,
                  bool nullLeavesControl);
    BookForm bookFromControls() const;
    PeriodicalForm periodicalFromControls() const;
    CopyPlan copyPlan() const;
    void showOutcome(const SaveOutcome& outcome, QWidget* numberField, const QHash<int, QWidget*>& focus);
    void setCaptionSuffix(const QString& suffix);
    // The lookup buttons work when the web catalogue gave a session or a Z39.50 target is set.
    bool lookupAvailable() const;
    QString text(const char* objectName) const;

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

    QTabWidget* m_tabs = nullptr;
    QHash<QString, QWidget*> m_bookControls;       // column of 书籍资料 → control
    QHash<QString, QWidget*> m_periodicalControls; // column of 期刊资料 → control

    QLineEdit* edt_isbn = nullptr;
    QPushButton* btn_nlc = nullptr;
    QLineEdit* edt_no = nullptr;
    QLineEdit* edt_flh = nullptr;
    QLineEdit* edt_zch = nullptr;
    QLineEdit* edt_ssh = nullptr;
    QLineEdit* edt_isbn1 = nullptr;
    QLabel* img_book = nullptr;
    QProgressBar* Gauge_book = nullptr;
    QLabel* lbl_nlc_session = nullptr;
    QLabel* label34 = nullptr;
    QRadioButton* radioFB[5] = {};
    QLineEdit* EditFBSL = nullptr;
    QLineEdit* EditFBSL2 = nullptr;
    QLineEdit* EditJJ = nullptr;
    QRadioButton* RadioZCH1 = nullptr;
    QRadioButton* RadioZCH2 = nullptr;
    TMarcGridView* m_bookMarcView = nullptr;
    QListWidget* m_bookMessages = nullptr;
    TFra_MyGrid* m_bookGrid = nullptr;

    QLineEdit* edt_issn = nullptr;
    QPushButton* btn_issn = nullptr;
    QLineEdit* edt_issnno = nullptr;
    QLineEdit* edt_issnflh = nullptr;
    QLineEdit* edt_issn_zch = nullptr;
    QLineEdit* edt_issn_ssh = nullptr;
    QProgressBar* Gauge_issn = nullptr;
    TMarcGridView* m_periodicalMarcView = nullptr;
    QListWidget* m_periodicalMessages = nullptr;
    TFra_MyGrid* m_periodicalGrid = nullptr;
};

} // namespace catalix::desk
