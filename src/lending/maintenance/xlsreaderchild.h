#pragma once

// Runs lendora-xlsread, the child program that reads .xls files (see xlsanswer.h): whatever a
// damaged file does to the reading must end the child, never the desk.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lendora::maintenance::detail {

// .xls is read by lendora-xlsread in a child process (see xlsanswer.h): whatever a damaged file does
// to the reading must end the child, never the desk.
QString xlsReaderProgram();

// The child's exit code when it ended by itself within its time and within the answer size, with
// its answer in *answer; -1 when it could not be started, crashed, hung or said too much.
int runXlsReader(const QStringList& arguments, QByteArray* answer);

} // namespace lendora::maintenance::detail
