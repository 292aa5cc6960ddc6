#pragma once

#include "lending/maintenance/workbook.h"

#include <memory>

namespace lendora::maintenance {

// The same rows as `cursor`, read on a thread of their own a few hundred rows ahead of the caller,
// so that reading a worksheet and storing its rows use two processors. The columns, the row count,
// the rows and the error are the cursor's own. The cursor (and the workbook it reads) is not touched
// by the caller's thread while the returned one lives; destroying the returned one stops the
// reading and waits for it.
std::unique_ptr<SheetCursor> readAhead(std::unique_ptr<SheetCursor> cursor);

} // namespace lendora::maintenance
