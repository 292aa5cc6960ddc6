// TMarc: the record object, its dialect and definition table, and the grid view that shows it.
#include "cataloguing/marc/tmarc.h"

#include "cataloguing/marc/tmarcgrid.h"

namespace catalix::marc {

// The table starts as the CNMARC one to match the default dialect mcCNMarc, so m_verifiers is
// never null.
TMarc::TMarc(QObject* AOwner)
    : QObject(AOwner)
    , m_verifiers(&CnMarcVerifiers()) {}

TMarc::~TMarc() = default;

// The tag must be exactly three characters. LDR counts under either known dialect. Otherwise only
// 001 to 009 qualify: all of them under mcCNMarc, but only 001, 003 and 005 to 008 under mcUSMarc.
// For example, "002" is a data field under mcUSMarc, and "000" or "010" is never a control field.
bool TMarc::IsCtrlField(const QString& Name, TMarcCategory category) {
    if (Name.size() != 3) {
        return false;
    }
    if (Name.at(0) == u'L' && Name.at(1) == u'D' && Name.at(2) == u'R') {
        return category != mcUnKnown;
    }
    if (Name.at(0) != u'0' || Name.at(1) != u'0' || Name.at(2) < u'1' || Name.at(2) > u'9') {
        return false;
    }
    switch (category) {
    case mcCNMarc:
        return true;
    case mcUSMarc:
        return Name.at(2) == u'1' || Name.at(2) == u'3' || (Name.at(2) >= u'5' && Name.at(2) <= u'8');
    case mcUnKnown:
        break;
    }
    return false;
}

bool TMarc::IsCtrlField(const QString& Name) const {
    return IsCtrlField(Name, m_marcType);
}

// mcUnKnown keeps whatever table was in force, so lookups always have a table to search.
void TMarc::setCategory(TMarcCategory category) {
    m_marcType = category;
    if (category == mcCNMarc) {
        m_verifiers = &CnMarcVerifiers();
    } else if (category == mcUSMarc) {
        m_verifiers = &UsMarcVerifiers();
    }
}

// Fills only a grid whose object is still alive, and only when there is record text, either
// already decoded or still pending decoding from the stored bytes.
void TMarc::fillGrid() {
    if (m_grid && m_gridObject && (m_marcPending || !m_marc.isEmpty())) {
        m_grid->FillGrid(*this);
    }
}

// The old grid's destroyed signal is disconnected first, so the old grid's later destruction
// cannot clear a newly attached one.
void TMarc::SetAdvGrid(TMarcGrid* grid) {
    if (m_gridObject) {
        disconnect(m_gridObject, &QObject::destroyed, this, nullptr);
    }
    m_grid = grid;
    m_gridObject = grid ? grid->GridObject() : nullptr;
    if (!m_grid) {
        return;
    }
    connect(m_gridObject, &QObject::destroyed, this, [this] {
        m_grid = nullptr;
        m_gridObject = nullptr;
    });
    m_grid->FormatGrid();
    fillGrid();
}

// m_gridObject is a QPointer that turns null when the grid object dies, so a dead grid is reported
// as nullptr.
TMarcGrid* TMarc::AdvGrid() const {
    return m_gridObject ? m_grid : nullptr;
}

// The order matters. Control-field status depends on the dialect, so the table and dialect are set
// before the fields are read again, and the view is refilled last.
void TMarc::ChangeMarcCategory(TMarcCategory MarcCategory) {
    setCategory(MarcCategory);
    readFields();
    fillGrid();
}

// Linear search; the first definition with the tag wins, and -1 means the table does not define
// it.
int TMarc::GetVerifierIndex(const QString& Name) const {
    for (int i = 0; i < m_verifiers->size(); ++i) {
        if (m_verifiers->at(i).Name == Name) {
            return i;
        }
    }
    return -1;
}

TVerifier TMarc::GetVerifier(int Index, const TVerifier& fallback) const {
    return Index >= 0 && Index < m_verifiers->size() ? m_verifiers->at(Index) : fallback;
}

QString TMarc::GetFieldDsp(const QString& Name) const {
    const int index = GetVerifierIndex(Name);
    return index < 0 ? QStringLiteral("非标准字段") : m_verifiers->at(index).Dsp;
}

// An undefined tag gets "非标准字段" as both its short and its long name.
void TMarc::SetFieldDsp(TField& field) const {
    const int index = GetVerifierIndex(field.Name);
    if (index < 0) {
        field.ChineseName = QStringLiteral("非标准字段");
        field.Dsp = field.ChineseName;
    } else {
        field.ChineseName = m_verifiers->at(index).ChineseName;
        field.Dsp = m_verifiers->at(index).Dsp;
    }
}

// Does nothing when no live grid is attached.
void TMarc::SetAdvGridDsp() {
    if (TMarcGrid* grid = AdvGrid()) {
        grid->SetGridDsp(*this);
    }
}

void TMarc::SortGrid() {
    if (TMarcGrid* grid = AdvGrid()) {
        grid->SortGridRows();
    }
}

} // namespace catalix::marc
