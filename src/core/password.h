#pragma once

#include <QString>

namespace lendora::db {

// Operator passwords are kept in sysuser.PASSWORD as salted PBKDF2-SHA256 digests, never as typed.
// A value without the digest prefix is a password an older desk stored in the clear; it still
// verifies (exactly, as typed) and the login replaces it by a digest.
QString hashPassword(const QString& password);
bool verifyPassword(const QString& typed, const QString& stored);
bool isHashedPassword(const QString& stored);

} // namespace lendora::db
