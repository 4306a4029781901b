#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quelvane::ui::test {

/// The in-memory tables behind FakeRemoteService's /rest/v1, with the table interface's query
/// language and the shipped row-level security. Used through FakeRemoteService; tests reach it by
/// `service.tables()` to declare a table of their own.
class FakeRestTables
{
public:
    struct Rules
    {
        /// The primary key; a row inserted without it gets a generated number.
        QString key = QStringLiteral("id");
        /// Readable by every signed-in user and writable by nobody (catalogues).
        bool shared = false;
        /// Rows of an owned table that are shared all the same (built-in presets).
        std::function<bool(const QJsonObject &)> shared_row{};
    };

    /// An answer of the table interface.
    struct Reply
    {
        int status = 200;
        QByteArray body{};
        QList<QPair<QByteArray, QByteArray>> headers{};
    };

    /// A request below /rest/v1, already authenticated.
    struct Request
    {
        QByteArray method;
        QString target;  // table or function name
        bool rpc = false;
        QString query;   // raw, percent-encoded
        QHash<QByteArray, QByteArray> headers;  // names lower-cased
        QByteArray body;
        QString user_id;  // empty: the client key alone (nobody signed in)
    };

    FakeRestTables();

    /// Declares (or redeclares, keeping its rows) a table.
    void declare(const QString &table, Rules rules);
    /// The shipped tables: general_settings (keyed on user_id), roasters, roaster_presets (rows with
    /// source "built-in" shared), roast_profiles, profile_triggers, roast_sessions, roast_events,
    /// roast_phases, live_roast_sessions, and the shared catalogues manufacturers, roastery_user and
    /// product_master.
    void declare_shipped();

    void seed(const QString &table, const QJsonArray &rows);
    QJsonArray rows(const QString &table) const;
    /// Deletes the rows `doomed` picks, whoever owns them (another installation's deletion).
    void remove_where(const QString &table, const std::function<bool(const QJsonObject &)> &doomed);

    Reply serve(const Request &request);

    /// PostgreSQL's text form of an instant ("2026-01-02T03:04:05.12+00:00"); other text unchanged.
    static QString pg_instant(const QString &text);

private:
    struct Table
    {
        Rules rules;
        std::vector<QJsonObject> rows;
    };
    struct Filter
    {
        QString column;
        QString op;
        QString value;
        bool negated = false;
    };
    struct Query
    {
        QStringList select;  // empty: every column
        std::vector<Filter> filters;
        QStringList order;
        std::optional<qint64> limit;
        qint64 offset = 0;
        QString on_conflict;
    };
    using Tables = std::map<QString, Table>;

    static std::optional<Query> parse_query(const QString &raw, QString &error);
    static bool matches(const QJsonObject &row, const std::vector<Filter> &filters);
    static QJsonObject project(const QJsonObject &row, const QStringList &select);
    static QJsonObject normalised(QJsonObject row);
    bool visible(const Table &table, const QJsonObject &row, const QString &user) const;
    bool writable(const Table &table, const QJsonObject &row, const QString &user) const;
    QJsonObject with_key(const Table &table, QJsonObject row);

    Reply select(Table &table, const Request &request, const Query &query);
    Reply insert(Table &table, const Request &request, const Query &query);
    Reply update(Table &table, const Request &request, const Query &query);
    Reply remove(Table &table, const Request &request, const Query &query);
    Reply call(const Request &request);
    std::optional<Reply> push_tree(const QString &user, const QJsonValue &items, const QString &parent_field,
                                   const QString &parent_table, const QString &foreign_key,
                                   const std::vector<std::pair<QString, QString>> &children, QJsonArray &answer);

    Tables m_tables;
    qint64 m_next_id = 1;
};

}  // namespace quelvane::ui::test
