#pragma once

#include "db/database.h"
#include "lending/shell/desk.h"

namespace lendora::readers {

// The reader numbering of the `system` row as it stands now (not as loaded at login): another desk
// may have added readers since. Without a `system` row: width 5, no prefix or suffix, counter 0.
db::DbResult<shell::Numbering> readReaderNumbering(db::Database& db);

// Inside the caller's write transaction: 当前读者编号 = max(当前读者编号, taken + 1). The counter never
// goes backwards, and on the server the row stays locked until the transaction ends, which lines up
// concurrent saves of new readers.
db::DbStatus advanceReaderCounter(db::Database& db, qint64 taken);

} // namespace lendora::readers
