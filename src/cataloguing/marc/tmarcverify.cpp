// TMarc: checking the fields against the definition table in force.
#include "cataloguing/marc/tmarc.h"

#include "cataloguing/marc/tmarcgrid.h"

#include <algorithm>

namespace catalix::marc {

namespace {

// Returns an empty string when the indicator passes, or else a message. An empty allowed list
// means the definition allows no indicator at all, so even a blank gets a message. "_" allows only
// a blank. Otherwise the indicator must be one of the allowed characters, compared
// case-insensitively. A blank that is missing from the list gets a different message than any
// other wrong character. For example, allowed "01" with a blank gives the first message of the
// last check, and with '2' it gives the second.
QString indicatorMessage(const QString& allowed, QChar actual) {
    if (allowed.isEmpty()) {
        return QStringLiteral("不允许存在指示符");
    }
    if (allowed == QLatin1String("_")) {
        return actual == u' ' ? QString() : QStringLiteral("未定义指示符");
    }
    if (!allowed.contains(actual, Qt::CaseInsensitive)) {
        return actual == u' ' ? QStringLiteral("缺少指示符") : QStringLiteral("错误的指示符");
    }
    return {};
}

} // namespace

// Walks each definition of the table in m_verifiers except LDR and gathers the fields whose tag
// matches it case-insensitively. It then reports a required tag that is missing and a
// non-repeatable tag that occurs more than once. For each gathered field it checks both indicators
// of data fields and counts each defined subfield. Tags that the table does not define are never
// reported.
TMarcErrors TMarc::Verify(const TMarcFields& fields) const {
    TMarcErrors errors;
    // With no text and nothing pending there is nothing to check. A record read by
    // ReadIso2709Bytes has m_marcPending set, so it still verifies.
    if (m_marc.isEmpty() && !m_marcPending) {
        return errors;
    }
    const auto add = [&errors](const QString& tag, const QString& message) {
        errors << TMarcError{ShortString(tag), ShortString(message)};
    };
    // Control fields are told by the dialect of the table: a record read without 200 or 245 has no
    // dialect, and its 001 would otherwise be taken for a data field without indicators.
    const TMarcCategory dialect = m_verifiers == &UsMarcVerifiers() ? mcUSMarc : mcCNMarc;
    for (const TVerifier& definition : *m_verifiers) {
        if (definition.Name == QLatin1String("LDR")) {
            continue;
        }
        QList<const TField*> gathered;
        for (const auto& field : fields) {
            if (field->Name.compare(definition.Name, Qt::CaseInsensitive) == 0) {
                gathered << field.get();
            }
        }
        if (definition.IsNeed && gathered.isEmpty()) {
            add(definition.Name, QStringLiteral("缺少必备字段"));
        }
        if (!definition.IsRepeat && gathered.size() > 1) {
            add(definition.Name, QStringLiteral("不可重复字段"));
        }
        for (const TField* field : gathered) {
            if (!IsCtrlField(field->Name, dialect)) {
                if (const QString message = indicatorMessage(definition.Indicator1, field->Indicator1);
                    !message.isEmpty()) {
                    // The indicator's number, 1 or 2, is appended so that the two checks can be
                    // told apart.
                    add(definition.Name, message + u'1');
                }
                if (const QString message = indicatorMessage(definition.Indicator2, field->Indicator2);
                    !message.isEmpty()) {
                    add(definition.Name, message + u'2');
                }
            }
            for (const TSubVerifier& subDefinition : definition.SubVerifiers) {
                // Subfield names are matched case-sensitively, unlike the tags above.
                const auto count =
                    std::count_if(field->SubFields().begin(), field->SubFields().end(),
                                  [&subDefinition](const auto& sub) { return sub->Name == subDefinition.Name; });
                if (subDefinition.IsNeed && count == 0) {
                    add(definition.Name, QStringLiteral("缺少必备子字段") + subDefinition.Name);
                }
                if (!subDefinition.IsRepeat && count > 1) {
                    add(definition.Name, QStringLiteral("不可重复子字段") + subDefinition.Name);
                }
            }
        }
    }
    return errors;
}

// m_verifiers is reset from m_marcType here, so a record of unknown kind is checked against the
// CNMARC table.
TMarcErrors TMarc::VerifyMarc() {
    m_verifiers = m_marcType == mcUSMarc ? &UsMarcVerifiers() : &CnMarcVerifiers();
    return Verify(m_fields);
}

// Without a grid there is nothing to check. Otherwise the rows first replace the record's leader
// and fields, so the errors describe what the view shows, and m_fields changes as a side effect.
TMarcErrors TMarc::VerifyGrid() {
    TMarcGrid* grid = AdvGrid();
    if (!grid) {
        return {};
    }
    grid->GridToFields(*this);
    return Verify(m_fields);
}

} // namespace catalix::marc
