/*
 * Hashes and checks operator passwords with PBKDF2-HMAC-SHA256 and stores four '$'-separated
 * fields: prefix, iteration count, base64 salt and base64 key. hashPassword draws a fresh 16-byte
 * salt on every call, so the same password hashes to different strings. verifyPassword reads the
 * count and salt back from the stored string, so older digests still verify if kIterations
 * changes. Stored values without the prefix are compared as plain text.
 */
#include "core/password.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace lendora::db {

namespace {

const QString kPrefix = QStringLiteral("pbkdf2-sha256");
constexpr int kIterations = 60000;
constexpr int kKeyLength = 32;

QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    QByteArray block = salt;
    // The salt is followed by the 32-bit big-endian block index 1; one SHA-256 output is already
    // the full 32-byte key.
    block.append('\0').append('\0').append('\0').append('\1'); // block index 1: one block is 32 bytes
    mac.addData(block);
    QByteArray u = mac.result();
    QByteArray result = u;
    // Each round MACs the previous output and XORs it into the result, so the work grows linearly
    // with the count.
    for (int i = 1; i < iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int j = 0; j < result.size(); ++j) {
            result[j] = static_cast<char>(result[j] ^ u[j]);
        }
    }
    return result.left(kKeyLength);
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    // Every byte is visited whether or not an earlier one differs, so the time depends only on the
    // length.
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

} // namespace

bool isHashedPassword(const QString& stored) {
    return stored.startsWith(kPrefix + QLatin1Char('$'));
}

QString hashPassword(const QString& password) {
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray key = pbkdf2(password.toUtf8(), salt, kIterations);
    return QStringList{kPrefix, QString::number(kIterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(key.toBase64())}
        .join(QLatin1Char('$'));
}

bool verifyPassword(const QString& typed, const QString& stored) {
    if (!isHashedPassword(stored)) {
        return constantTimeEquals(typed.toUtf8(), stored.toUtf8());
    }
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4) {
        return false;
    }
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Counts outside 1 to 10,000,000 fail, which limits the work one stored value can demand.
    if (!ok || iterations < 1 || iterations > 10000000) {
        return false;
    }
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // A stored key of the wrong decoded length fails on the size check.
    return constantTimeEquals(pbkdf2(typed.toUtf8(), salt, iterations), expected);
}

} // namespace lendora::db
