#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QSettings;

namespace catalix::marc {

// One Z39.50 target as the librarian sets it up.
struct Z3950Target {
    QString name;
    QString host;
    int port = 210;
    QString database;
    QString syntax = QStringLiteral("unimarc"); // unimarc (CNMARC) or usmarc
    QString charset;                            // the records' character set; empty: told per record

    // "HOST:PORT/DATABASE" (the port defaults to 210); nothing when the text is not of that form or
    // holds characters a host or database name cannot.
    static std::optional<Z3950Target> parse(const QString& address);
    QString address() const; // HOST:PORT/DATABASE
    bool valid() const;
};

// The Z39.50 settings: the targets in the order they are asked, and which source a lookup asks first.
struct Z3950Settings {
    enum class Order { WebFirst, Z3950First, WebOnly, Z3950Only };
    QList<Z3950Target> targets;
    Order order = Order::WebFirst;
    int timeoutSeconds = 15;

    // The list a new installation starts with: the National Library of China's union catalogue.
    static QList<Z3950Target> defaultTargets();
    static Z3950Settings load(const QSettings& settings);
    void save(QSettings& settings) const;
    static QString orderName(Order order); // the setting's value: web-first, z3950-first, web, z3950
};

// What one search brought back.
struct Z3950Result {
    enum class Status { Found, NotFound, TimedOut, Failed };
    Status status = Status::Failed;
    QString message;           // the notice for anything but Found, in the desk's words
    QList<QByteArray> records; // ISO 2709 bytes as the target sent them
};

enum class Z3950Use { Isbn = 7, Issn = 8 }; // Bib-1 use attributes

// Searches one target for an ISBN or ISSN and fetches up to `maxRecords` records. Blocking, at most
// about `timeoutSeconds` per step: run it off the window's thread. The value is reduced to its digits
// and X before it goes into the query; a value with nothing left is refused without a connection.
Z3950Result z3950Search(const Z3950Target& target, Z3950Use use, const QString& value, int timeoutSeconds,
                        int maxRecords = 5);

} // namespace catalix::marc
