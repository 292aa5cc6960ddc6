#pragma once

#include <QString>

namespace lendora {

// "The program folder": where both desks keep db/bookdata.dat, linkdata.ini, print.dat, backups and
// scratch files. It is the folder of the executable; when that folder cannot be written (an
// installed copy under /usr), the per-user data folder takes its place, so both programs, started
// from the same place, still find the same linkdata.ini. LENDORA_HOME overrides both (tests, a
// portable copy on a USB stick).
QString programFolder();

// programFolder() + "/" + relative, with the separators of the platform.
QString programFile(const QString& relative);

// The default embedded database of a program folder.
QString defaultDatabasePath();

// How a file path is remembered beside `folder`: relative to it when the file lies inside it, so a
// copied or moved folder keeps using its own files; unchanged otherwise.
QString pathForStoring(const QString& path, const QString& folder);
// The file a remembered path names: a relative path is taken from `folder`; empty stays empty.
QString pathFromStored(const QString& stored, const QString& folder);

} // namespace lendora
