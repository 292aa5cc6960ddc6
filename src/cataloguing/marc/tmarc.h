#pragma once

#include "cataloguing/marc/marcconst.h"
#include "cataloguing/marc/tfield.h"
#include "cataloguing/marc/tverifier.h"

#include <QObject>
#include <QPointer>

class QDateTime;

namespace catalix::marc {

class TMarcGrid;

// One MARC record in memory: leader, ordered field list, and its ISO 2709 text form. Besides the fields
// it keeps the parts of the last ISO 2709 text it read, the unit its lengths are counted in, its
// dialect and the definition table in force, and an optional grid view that shows it.
class TMarc : public QObject {
    Q_OBJECT

public:
    explicit TMarc(QObject* AOwner = nullptr);
    ~TMarc() override;
    Q_DISABLE_COPY_MOVE(TMarc)

    // The record as ISO 2709 text. Setting a non-empty text replaces the field list, leader, directory,
    // data area, lengths, unit, dialect, table in force and control number by what the text holds,
    // and refills the grid view; an empty text only replaces the stored text.
    QString Marc() const;
    void SetMarc(const QString& text);
    // Reads the record from its bytes, as a file holds it: leader, directory lengths and offsets are
    // taken on the bytes, and each field's bytes are decoded on their own (GBK for TcAnsi, UTF-8 for
    // TcUtf8, else the named codec), so a broken or cut sequence spoils only its own character and
    // never moves another field. MarcCode becomes `unit`; everything else is as after SetMarc, and
    // Marc() gives the whole record decoded. Empty bytes change nothing but the stored text.
    void ReadIso2709Bytes(QByteArrayView record, TMarcCode unit, const QByteArray& codec = {});

    // Attaches a grid view (nullptr detaches), formats it and shows the record in it.
    void SetAdvGrid(TMarcGrid* grid);
    TMarcGrid* AdvGrid() const;

    TNewWxlx wxlx() const { return m_wxlx; }
    void Setwxlx(TNewWxlx kind) { m_wxlx = kind; }
    TMarcCode MarcCode() const { return m_marcCode; }
    void SetMarcCode(TMarcCode code) { m_marcCode = code; }
    TMarcCategory MarcType() const { return m_marcType; }
    void SetMarcType(TMarcCategory category) { ChangeMarcCategory(category); }
    QString MarcID() const { return m_marcId; }
    void SetMarcID(const QString& id) { m_marcId = id; }
    QString LDR() const { return m_head; }
    void SetLDR(const QString& leader) { m_head = leader; }
    TMarcFields& Fields() { return m_fields; }
    const TMarcFields& Fields() const { return m_fields; }
    const TVerifiers& Verifiers() const { return *m_verifiers; }
    int MarcLen() const { return m_marcLen; }
    // Base address of data stated in the leader of the last record read.
    int AddLen() const { return m_addLen; }
    QString Address() const;
    // The data area of the last record read.
    QString DataArea() const;
    // Directory entries of the last record read; FieldsCount() is the size of the field list.
    int DirectoryCount() const { return m_fieldsCountRead; }
    int FieldsCount() const { return m_fields.Count(); }
    bool Clear9xx() const { return m_delGc; }
    void SetClear9xx(bool on) { m_delGc = on; }

    // Why the last writing gave no text; empty after a writing that succeeded.
    QString LastError() const { return m_lastError; }

    // Clears the fields, sets the dialect and starts a record with the dialect's leader, a field 001
    // (the control number, or the time as hhmmss) and a field 005 (yyyyMMddhhmmss.0). Under mcUnKnown
    // only the list is cleared.
    void AddNewMarc(TMarcCategory category);
    // The same with the clock read by the caller.
    void AddNewMarc(TMarcCategory category, const QDateTime& now);
    void AddField(const QString& FieldName, QChar Indicator1 = u' ', QChar Indicator2 = u' ');
    // Appends a field with the content split into subfields; the indicators apply to data fields only.
    void AddFieldByData(const QString& Name, const QString& Data, QChar Indicator1 = u' ', QChar Indicator2 = u' ');
    // Appends a subfield to the last field; nothing happens when the list is empty.
    void AddSubField(const QString& SubName, const QString& SubData);
    // With IsNewF and the tag present: a new field holding only this subfield. Otherwise the field is
    // appended when the tag is absent and the subfield goes to every field with the tag.
    void AddSubField(const QString& FieldName, const QString& SubName, const QString& SubData, bool IsNewF,
                     QChar Indicator1 = u' ', QChar Indicator2 = u' ');
    void UpdateField(const QString& FN, const QString& NewData);
    void UpdateField(int Index, const QString& NewData);
    void UpdateSubField(const QString& FN, QChar SN, const QString& NewSubData);
    void UpdateSubField(int FieldIndex, int SubFieldIndex, const QString& NewSubData);
    void DelField(const QString& FieldName);
    void DelField(int Index);
    // Deletes the subfields with the code from every field with the tag; a field left without
    // subfields goes too.
    void DelSubField(const QString& FieldName, QChar SubFiledName);
    // Deletes the subfields with the code from one field; the field stays.
    void DelSubField(int Index, QChar SubFiledName);
    void DelSubField(int FieldIndex, int SubFieldIndex);
    // A code written as u'a' would otherwise pick the index overload.
    void DelSubField(int Index, char16_t SubFiledName) { DelSubField(Index, QChar(SubFiledName)); }
    // nullptr when the index is outside the list.
    TField* GetField(int Index) const;
    // Content of every field with the tag, in order; one empty string when there is none.
    TStrArr GetFieldData(const QString& Name) const;
    QString GetFieldData(int Index) const;
    // Values of every subfield with the code in every field with the tag, trimmed of blanks and control
    // characters; one empty string when there is none or when tag or code is empty.
    TStrArr GetSubFieldData(const QString& Name, const QString& SubName) const;
    // True when a field with the tag exists and, unless the code is a blank, one of them has the subfield.
    bool IsExistsField(const QString& Field, QChar subfield) const;
    bool IsCtrlField(const QString& Name) const;
    static bool IsCtrlField(const QString& Name, TMarcCategory category);
    void SortField(const QString& FieldName);
    // Sorts fields (stable, by tag) and subfields of data fields as asked, writes the record as
    // ISO 2709 text and reads it back through SetMarc. A writing that fails leaves the fields as they were.
    void Synthesize(bool IsSortF, bool IsSortSF);
    // Sets the dialect and its table (mcUnKnown keeps the table), rebuilds the field list from the
    // directory and data area of the last record read, and refills the grid view.
    void ChangeMarcCategory(TMarcCategory MarcCategory);
    int GetVerifierIndex(const QString& Name) const;
    // A copy of the definition at the index, or `fallback` when the index is outside the table.
    TVerifier GetVerifier(int Index, const TVerifier& fallback = {}) const;
    // Long name of the tag, "非标准字段" when the table does not define it.
    QString GetFieldDsp(const QString& Name) const;
    // Sets the display names of one field from the table in force.
    void SetFieldDsp(TField& field) const;

    void SetAdvGridDsp();
    void SortGrid();
    // Takes the fields from the grid view, sorts them and their subfields, and stores their ISO 2709
    // text as Marc without reading it back or refilling the view.
    void SynthesizeGrid();

    // The record written as ISO 2709 text with the current leader, fields, unit and Clear9xx; empty
    // (with LastError set) when a field or the record does not fit the format.
    QString WriteIso2709();
    // The same record appended to `out` as bytes in its unit: exactly toUnitBytes(WriteIso2709(),
    // MarcCode()), written without the intermediate text. False, with LastError set and `out` as it
    // was, when the record does not fit the format.
    bool AppendIso2709Bytes(QByteArray& out);

    TMarcErrors Verify(const TMarcFields& fields) const;
    TMarcErrors VerifyMarc();
    TMarcErrors VerifyGrid();

private:
    void readFields();
    void readFieldsFromBytes();
    void setKindByTags(bool has245, bool has200);
    // The record's id (its 001) and the grid, once the fields are read.
    void afterFieldsRead();
    QString decodeBytes(QByteArrayView bytes) const;
    // The same decoding into storage kept from record to record; the view lasts until the next call.
    QStringView decodeView(QByteArrayView bytes);
    void fillGrid();
    void setCategory(TMarcCategory category);

    QString m_head;
    QString m_lastRead; // the last text read: its directory and data area are kept as positions in it
    // The last record read from bytes (then m_lastRead is empty), with what decodes it.
    QByteArray m_lastBytes;
    TMarcCode m_bytesUnit = TcUnicode;
    QByteArray m_bytesCodec;
    qsizetype m_addressLength = 0;
    qsizetype m_dataStart = 0;
    int m_marcLen = 0;
    int m_addLen = 0;
    int m_fieldsCountRead = 0;
    mutable QString m_marc;
    mutable bool m_marcPending = false; // m_marc is still to be decoded from m_lastBytes
    TMarcGrid* m_grid = nullptr;
    QPointer<QObject> m_gridObject;
    TMarcFields m_fields;
    const TVerifiers* m_verifiers = nullptr;
    TNewWxlx m_wxlx = NwCnBook;
    TMarcCode m_marcCode = TcUnicode;
    TMarcCategory m_marcType = mcCNMarc;
    QString m_marcId;
    bool m_delGc = false;
    QString m_lastError;
    QString m_decoded;    // storage of decodeView
    QByteArray m_encoded; // the data area being written by AppendIso2709Bytes
};

} // namespace catalix::marc
