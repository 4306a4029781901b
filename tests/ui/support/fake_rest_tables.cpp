/*
 * Keeps named in-memory tables of JSON rows and answers requests over them in the manner of a
 * PostgREST table interface. serve sends function calls to call, and sends table requests to
 * select, insert, update or remove once parse_query has turned the query string into columns,
 * filters, order, paging and on_conflict. Every path checks rows against the table's Rules through
 * visible and writable, an empty user id meaning signed out. Writes work on a copy of a table's
 * rows stored only when every row passes, and call snapshots every table, so a refused row or item
 * leaves the data as it was. Values of columns ending in "_at" are rewritten to one text form on
 * every way in.
 */
#include "support/fake_rest_tables.h"

#include "services/remote_table_client.h"

#include <QJsonDocument>
#include <QUrl>

#include <algorithm>

namespace quelvane::ui::test {
namespace {

using Reply = FakeRestTables::Reply;

QByteArray json(const QJsonValue &value)
{
    // QJsonDocument takes only objects and arrays, so a scalar is wrapped below.
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: wrap it in a list and strip the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Example: the number 5 becomes [5] and then 5; the string x becomes ["x"] and then "x" with
    // its quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}

Reply error(int status, const QString &code, const QString &message, const QJsonValue &details = QJsonValue())
{
    const QJsonObject body{{QStringLiteral("code"), code},
                           {QStringLiteral("message"), message},
                           {QStringLiteral("details"), details},
                           {QStringLiteral("hint"), QJsonValue()}};
    return Reply{status, json(body)};
}

// Row-level security refuses with 401 to the client key alone and 403 to a signed-in user.
Reply security_refusal(const QString &user, const QString &table)
{
    // Both cases carry code 42501 and a message naming the table; only the status differs.
    return error(user.isEmpty() ? 401 : 403, QStringLiteral("42501"),
                 QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table));
}

QString decoded(const QString &text)
{
    // Percent-decoding only: the table interface keeps a literal "+" (it is not a form body).
    return QUrl::fromPercentEncoding(text.toLatin1());
}

QString key_text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Seventeen significant digits keep a double exact as text: 3 gives "3". Null, arrays and
    // objects all give empty text.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

bool is_instant_column(const QString &column)
{
    return column.endsWith(QStringLiteral("_at"));
}

// Orders a stored value against a filter's text as the database would for the column's type.
std::optional<int> compare(const QString &column, const QJsonValue &value, const QString &text)
{
    // A null or missing stored value has no order against anything, so every comparison with it is
    // unknown.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (value.isDouble()) {
        bool ok = false;
        const double number = text.toDouble(&ok);
        // A number column compared with text that is not a number is unknown, so the filter fails
        // for that row.
        if (!ok)
            return std::nullopt;
        return value.toDouble() < number ? -1 : (value.toDouble() > number ? 1 : 0);
    }
    if (value.isBool())
        return key_text(value) == text ? 0 : (value.toBool() ? 1 : -1);
    // Instants compare as points in time only when both sides parse; otherwise, as for every other
    // column, plain text order decides.
    if (is_instant_column(column)) {
        const auto left = parse_instant(value.toString());
        const auto right = parse_instant(text);
        if (left && right)
            return *left < *right ? -1 : (*left > *right ? 1 : 0);
    }
    const int order = value.toString().compare(text);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The elements of an "in" list: "(a,\"b,c\",d)".
std::optional<QStringList> parse_list(const QString &text)
{
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return std::nullopt;
    QStringList elements;
    QString current;
    bool quoted = false;
    bool was_quoted = false;
    const QString inner = text.mid(1, text.size() - 2);
    // Inside quotes a backslash takes the next character literally and commas are kept; outside
    // quotes a comma ends an element.
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < inner.size())
                current += inner[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            quoted = was_quoted = true;
        } else if (c == QLatin1Char(',')) {
            // Unquoted elements are trimmed and quoted ones kept exactly, so (a, b) gives a and b
            // while (" a") keeps its leading space.
            elements.append(was_quoted ? current : current.trimmed());
            current.clear();
            was_quoted = false;
        } else {
            current += c;
        }
    }
    // An unclosed quote makes the whole list malformed.
    if (quoted)
        return std::nullopt;
    // "()" gives an empty list and ("") one empty element; a trailing comma, as in (a,), adds an
    // empty last element.
    if (!inner.isEmpty() || was_quoted)
        elements.append(was_quoted ? current : current.trimmed());
    return elements;
}

std::optional<bool> test_filter(const QJsonObject &row, const QString &column, const QString &op, const QString &value)
{
    const QJsonValue stored = row.value(column);
    // "is" accepts only null, true and false; null also matches a missing column, and true or
    // false match only a stored JSON bool.
    if (op == QStringLiteral("is")) {
        if (value == QStringLiteral("null"))
            return stored.isNull() || stored.isUndefined();
        if (value == QStringLiteral("true") || value == QStringLiteral("false"))
            return stored.isBool() && key_text(stored) == value;
        return std::nullopt;
    }
    if (op == QStringLiteral("in")) {
        // A null stored value is unknown for "in", so neither in nor not.in picks such a row.
        if (stored.isNull() || stored.isUndefined())
            return std::nullopt;
        const auto elements = parse_list(value);
        if (!elements)
            return std::nullopt;
        // Elements compare by the column's own rules, so for a number column in.(1,2.0) matches a
        // stored 2.
        return std::any_of(elements->begin(), elements->end(),
                           [&](const QString &element) { return compare(column, stored, element) == 0; });
    }
    const auto order = compare(column, stored, value);
    if (!order)
        return std::nullopt;
    if (op == QStringLiteral("eq"))
        return *order == 0;
    if (op == QStringLiteral("neq"))
        return *order != 0;
    if (op == QStringLiteral("gt"))
        return *order > 0;
    if (op == QStringLiteral("gte"))
        return *order >= 0;
    if (op == QStringLiteral("lt"))
        return *order < 0;
    if (op == QStringLiteral("lte"))
        return *order <= 0;
    return std::nullopt;
}

// Ascending order as the database sorts: numbers by value, text by code points, nulls last.
int order_values(const QString &column, const QJsonValue &a, const QJsonValue &b)
{
    // Null and missing are alike: two of them tie, and either sorts after any value.
    const bool a_null = a.isNull() || a.isUndefined();
    const bool b_null = b.isNull() || b.isUndefined();
    if (a_null || b_null)
        return a_null == b_null ? 0 : (a_null ? 1 : -1);
    // The second value goes through its text form so compare can reuse the filter rules; pairs
    // compare cannot order, such as objects, tie.
    return compare(column, a, key_text(b)).value_or(0);
}

struct Prefer
{
    bool representation = false;
    bool count_exact = false;
    bool merge_duplicates = false;
    bool ignore_duplicates = false;
};

Prefer read_prefer(const QHash<QByteArray, QByteArray> &headers)
{
    Prefer prefer;
    // The header is a comma list; several items may be set together, as in
    // "return=representation,count=exact", and unknown items are ignored.
    for (const QByteArray &part : headers.value("prefer").split(',')) {
        const QByteArray item = part.trimmed();
        prefer.representation |= item == "return=representation";
        prefer.count_exact |= item == "count=exact";
        prefer.merge_duplicates |= item == "resolution=merge-duplicates";
        prefer.ignore_duplicates |= item == "resolution=ignore-duplicates";
    }
    return prefer;
}

std::optional<std::vector<QJsonObject>> body_rows(const QByteArray &body)
{
    // A single object counts as one row; an array must hold only objects, and anything else, an
    // empty body included, is refused.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return std::vector<QJsonObject>{document.object()};
    if (!document.isArray())
        return std::nullopt;
    std::vector<QJsonObject> rows;
    for (const QJsonValue &value : document.array()) {
        if (!value.isObject())
            return std::nullopt;
        rows.push_back(value.toObject());
    }
    return rows;
}

}  // namespace

FakeRestTables::FakeRestTables()
{
    declare_shipped();
}

void FakeRestTables::declare(const QString &table, Rules rules)
{
    // Declaring an existing table replaces its rules and keeps its rows.
    m_tables[table].rules = std::move(rules);
}

void FakeRestTables::declare_shipped()
{
    // general_settings rows are keyed by user_id, so a user can have at most one such row.
    declare(QStringLiteral("general_settings"), Rules{QStringLiteral("user_id")});
    for (const char *name : {"roasters", "roast_profiles", "profile_triggers", "roast_sessions", "roast_events",
                             "roast_phases", "live_roast_sessions"})
        declare(QString::fromLatin1(name), Rules{});
    // Preset rows whose source is "built-in" are readable by every signed-in user and writable by
    // none; other rows belong to their user_id.
    declare(QStringLiteral("roaster_presets"), Rules{QStringLiteral("id"), false, [](const QJsonObject &row) {
                                                         return row.value(QStringLiteral("source")).toString() ==
                                                                QStringLiteral("built-in");
                                                     }});
    // Shared tables: every signed-in user reads every row and nobody writes any.
    for (const char *name : {"manufacturers", "roastery_user", "product_master"})
        declare(QString::fromLatin1(name), Rules{QStringLiteral("id"), true});
}

void FakeRestTables::seed(const QString &table, const QJsonArray &rows)
{
    // Seeding skips the row checks but still rewrites instant columns and keys rows that lack one;
    // an undeclared table is created with default Rules.
    Table &target = m_tables[table];
    for (const QJsonValue &row : rows)
        target.rows.push_back(with_key(target, normalised(row.toObject())));
}

QJsonArray FakeRestTables::rows(const QString &table) const
{
    QJsonArray out;
    if (const auto found = m_tables.find(table); found != m_tables.end()) {
        for (const QJsonObject &row : found->second.rows)
            out.append(row);
    }
    return out;
}

void FakeRestTables::remove_where(const QString &table, const std::function<bool(const QJsonObject &)> &doomed)
{
    // An unknown table is left alone.
    if (const auto found = m_tables.find(table); found != m_tables.end())
        std::erase_if(found->second.rows, doomed);
}

QString FakeRestTables::pg_instant(const QString &text)
{
    const auto instant = parse_instant(text);
    // Text that does not parse as an instant is kept as it came.
    if (!instant)
        return text;
    QString out = instant->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Milliseconds are written only when nonzero and without trailing zeros: 120 ms gives ".12", 5
    // ms ".005", 0 ms nothing; the offset is always +00:00.
    if (const int millis = instant->time().msec(); millis != 0) {
        QString fraction = QStringLiteral(".%1").arg(millis, 3, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        out += fraction;
    }
    return out + QStringLiteral("+00:00");
}

QJsonObject FakeRestTables::normalised(QJsonObject row)
{
    for (auto it = row.begin(); it != row.end(); ++it) {
        // Only string values are rewritten; a null or a number in an "_at" column stays as it is.
        if (is_instant_column(it.key()) && it.value().isString())
            it.value() = pg_instant(it.value().toString());
    }
    return row;
}

QJsonObject FakeRestTables::with_key(const Table &table, QJsonObject row)
{
    // A missing or null key takes the next number from m_next_id, one counter for all tables, so
    // keys given out this way never repeat within one instance.
    if (!row.contains(table.rules.key) || row.value(table.rules.key).isNull())
        row.insert(table.rules.key, m_next_id++);
    return row;
}

bool FakeRestTables::visible(const Table &table, const QJsonObject &row, const QString &user) const
{
    // Signed out sees nothing, shared tables included.
    if (user.isEmpty())
        return false;
    if (table.rules.shared || (table.rules.shared_row && table.rules.shared_row(row)))
        return true;
    return row.value(QStringLiteral("user_id")).toString() == user;
}

bool FakeRestTables::writable(const Table &table, const QJsonObject &row, const QString &user) const
{
    // Shared tables and shared rows are read-only to all; otherwise the row's user_id must be the
    // caller's. Callers apply this both before and after a change.
    if (user.isEmpty() || table.rules.shared || (table.rules.shared_row && table.rules.shared_row(row)))
        return false;
    return row.value(QStringLiteral("user_id")).toString() == user;
}

std::optional<FakeRestTables::Query> FakeRestTables::parse_query(const QString &raw, QString &error)
{
    Query query;
    // Empty items, as from "&&", are skipped; name and value are decoded after splitting, so an
    // encoded "=" or "&" stays inside the value.
    for (const QString &item : raw.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = decoded(item.left(equals));
        const QString value = equals < 0 ? QString() : decoded(item.mid(equals + 1));
        if (name == QStringLiteral("select")) {
            // "select=*" leaves the list empty, which project reads as all columns.
            if (value != QStringLiteral("*")) {
                for (const QString &column : value.split(QLatin1Char(',')))
                    query.select.append(column.trimmed());
            }
        } else if (name == QStringLiteral("order")) {
            // Each item is a column name, optionally followed by ".desc" and by ".nullsfirst" or
            // ".nullslast".
            query.order = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (name == QStringLiteral("limit") || name == QStringLiteral("offset")) {
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            // Example: "limit=ten" or "limit=-1" fails with "invalid limit: ..." and serve answers
            // 400.
            if (!ok || number < 0) {
                error = QStringLiteral("invalid %1: %2").arg(name, value);
                return std::nullopt;
            }
            if (name == QStringLiteral("limit"))
                query.limit = number;
            else
                query.offset = number;
        } else if (name == QStringLiteral("on_conflict")) {
            query.on_conflict = value;
        } else if (name == QStringLiteral("columns")) {
            // Only narrows which body keys are read; the fake takes the body as it is.
        } else {
            // Any other name is a column filter of the form [not.]op.value: "status=not.in.(a,b)"
            // gives column status, op in, value "(a,b)" and negated set.
            Filter filter{name, {}, {}, false};
            QString rest = value;
            if (rest.startsWith(QStringLiteral("not."))) {
                filter.negated = true;
                rest = rest.mid(4);
            }
            const qsizetype dot = rest.indexOf(QLatin1Char('.'));
            static const QStringList operators{QStringLiteral("eq"),  QStringLiteral("neq"), QStringLiteral("gt"),
                                               QStringLiteral("gte"), QStringLiteral("lt"),  QStringLiteral("lte"),
                                               QStringLiteral("is"),  QStringLiteral("in")};
            filter.op = rest.left(dot);
            // Only the first dot splits, so "eq.a.b" compares against "a.b".
            if (dot < 0 || !operators.contains(filter.op)) {
                error = QStringLiteral("unknown operator in \"%1=%2\"").arg(name, value);
                return std::nullopt;
            }
            filter.value = rest.mid(dot + 1);
            // An "in" list is parsed here too, so a malformed one is refused with 400 instead of
            // matching nothing.
            if (filter.op == QStringLiteral("in") && !parse_list(filter.value)) {
                error = QStringLiteral("malformed list in \"%1=%2\"").arg(name, value);
                return std::nullopt;
            }
            query.filters.push_back(filter);
        }
    }
    return query;
}

bool FakeRestTables::matches(const QJsonObject &row, const std::vector<Filter> &filters)
{
    // Every filter must hold; an empty list matches every row.
    return std::all_of(filters.begin(), filters.end(), [&](const Filter &filter) {
        const auto result = test_filter(row, filter.column, filter.op, filter.value);
        // SQL: a comparison with null is unknown, and "not unknown" is still unknown.
        return result.has_value() && *result != filter.negated;
    });
}

QJsonObject FakeRestTables::project(const QJsonObject &row, const QStringList &select)
{
    // An empty select, or any "*" in it, returns the whole row; named columns missing from the row
    // come back as null.
    if (select.isEmpty())
        return row;
    QJsonObject out;
    for (const QString &column : select) {
        if (column == QStringLiteral("*"))
            return row;
        out.insert(column, row.value(column).isUndefined() ? QJsonValue() : row.value(column));
    }
    return out;
}

FakeRestTables::Reply FakeRestTables::serve(const Request &request)
{
    // Calls skip parse_query, so query parameters on a function call are ignored.
    if (request.rpc) {
        if (request.method != "POST")
            return error(405, QStringLiteral("PGRST101"), QStringLiteral("Functions are called with POST here"));
        return call(request);
    }
    const auto found = m_tables.find(request.target);
    if (found == m_tables.end())
        return error(404, QStringLiteral("PGRST205"),
                     QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(request.target));
    QString problem;
    const auto query = parse_query(request.query, problem);
    // The parse message goes out as the error's details.
    if (!query)
        return error(400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse filter\""), problem);

    if (request.method == "GET")
        return select(found->second, request, *query);
    if (request.method == "POST")
        return insert(found->second, request, *query);
    if (request.method == "PATCH")
        return update(found->second, request, *query);
    if (request.method == "DELETE")
        return remove(found->second, request, *query);
    return error(405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method"));
}

FakeRestTables::Reply FakeRestTables::select(Table &table, const Request &request, const Query &query)
{
    std::vector<QJsonObject> rows;
    for (const QJsonObject &row : table.rows) {
        // Rows the caller cannot see are dropped before paging and counting, so totals count only
        // visible rows.
        if (visible(table, row, request.user_id) && matches(row, query.filters))
            rows.push_back(row);
    }
    // stable_sort keeps stored order for ties and when no order is asked.
    std::stable_sort(rows.begin(), rows.end(), [&](const QJsonObject &a, const QJsonObject &b) {
        for (const QString &key : query.order) {
            const QStringList parts = key.split(QLatin1Char('.'));
            const QString &column = parts.first();
            const bool descending = parts.contains(QStringLiteral("desc"));
            int order = order_values(column, a.value(column), b.value(column));
            const bool a_null = a.value(column).isNull() || a.value(column).isUndefined();
            const bool b_null = b.value(column).isNull() || b.value(column).isUndefined();
            // Only non-null pairs are flipped for desc; null placement is decided apart, so
            // "col.desc" puts nulls first, "col.desc.nullslast" last, and "col.nullsfirst" first
            // ascending.
            if (descending && a_null == b_null)
                order = -order;
            // Nulls come last ascending and first descending, unless asked otherwise.
            if (a_null != b_null) {
                const bool nulls_first = parts.contains(QStringLiteral("nullsfirst")) ||
                                         (descending && !parts.contains(QStringLiteral("nullslast")));
                order = (a_null == nulls_first) ? -1 : 1;
            }
            if (order != 0)
                return order < 0;
        }
        return false;
    });

    const Prefer prefer = read_prefer(request.headers);
    const auto total = static_cast<qint64>(rows.size());
    // Only with count=exact is an offset past the end refused; without it the page is just empty.
    if (prefer.count_exact && query.offset > total)
        return error(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"),
                     QStringLiteral("An offset of %1 was requested, but there are only %2 rows.").arg(query.offset).arg(total));
    const qint64 first = std::min(query.offset, total);
    const qint64 last = query.limit ? std::min(total, first + *query.limit) : total;

    QJsonArray page;
    for (qint64 i = first; i < last; ++i)
        page.append(project(rows[static_cast<size_t>(i)], query.select));

    const QByteArray total_text = prefer.count_exact ? QByteArray::number(total) : QByteArray("*");
    const QByteArray range = page.isEmpty() ? "*/" + total_text
                                            : QByteArray::number(first) + '-' + QByteArray::number(last - 1) + '/' + total_text;

    // The single-object Accept must match exactly; one row answers as a bare object, any other
    // count as 406.
    if (request.headers.value("accept") == "application/vnd.pgrst.object+json") {
        if (page.size() != 1)
            return error(406, QStringLiteral("PGRST116"), QStringLiteral("Cannot coerce the result to a single JSON object"),
                         QStringLiteral("The result contains %1 rows").arg(page.size()));
        return Reply{200, json(page.first()), {{"Content-Range", range}}};
    }
    return Reply{200, json(page), {{"Content-Range", range}}};
}

FakeRestTables::Reply FakeRestTables::insert(Table &table, const Request &request, const Query &query)
{
    const auto incoming = body_rows(request.body);
    if (!incoming)
        return error(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    const Prefer prefer = read_prefer(request.headers);
    // Only the table's key can be the conflict column; any other on_conflict fails with 42P10.
    const QString conflict = query.on_conflict.isEmpty() ? table.rules.key : query.on_conflict;
    if (conflict != table.rules.key)
        return error(400, QStringLiteral("42P10"),
                     QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT columns"));

    // Work on a copy: one refused row leaves the table as it was, as one statement would.
    std::vector<QJsonObject> rows = table.rows;
    QJsonArray stored;
    // Rows are matched against the working copy, so a key repeated within one body collides with,
    // or merges into, the earlier row of that body.
    for (QJsonObject row : *incoming) {
        row = with_key(table, normalised(row));
        const QJsonValue key = row.value(conflict);
        const auto existing = std::find_if(rows.begin(), rows.end(), [&](const QJsonObject &candidate) {
            return candidate.value(conflict) == key;
        });
        if (existing == rows.end()) {
            // A new row must carry the caller's user_id; otherwise the whole insert is refused and
            // nothing is stored.
            if (!writable(table, row, request.user_id))
                return security_refusal(request.user_id, request.target);
            rows.push_back(row);
            stored.append(project(row, query.select));
            continue;
        }
        // ignore-duplicates is checked first, so with both set a duplicate is skipped, and skipped
        // rows are left out of the representation.
        if (prefer.ignore_duplicates)
            continue;
        if (!prefer.merge_duplicates)
            return error(409, QStringLiteral("23505"),
                         QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(request.target),
                         QStringLiteral("Key (%1)=(%2) already exists.").arg(conflict, key_text(key)));
        // The existing row must be the caller's to update, and stay theirs.
        if (!writable(table, *existing, request.user_id))
            return security_refusal(request.user_id, request.target);
        // Incoming columns overwrite existing ones and the rest keep their values; the merged row
        // is checked again so a merge cannot move the row to another owner.
        QJsonObject merged = *existing;
        for (auto it = row.constBegin(); it != row.constEnd(); ++it)
            merged.insert(it.key(), it.value());
        if (!writable(table, merged, request.user_id))
            return security_refusal(request.user_id, request.target);
        *existing = merged;
        stored.append(project(merged, query.select));
    }
    // Reached only after every row passed, so the table is replaced in one step.
    table.rows = std::move(rows);
    // 201 either way; the body holds the stored rows, projected by select, only with
    // return=representation.
    if (!prefer.representation)
        return Reply{201, {}};
    return Reply{201, json(stored)};
}

FakeRestTables::Reply FakeRestTables::update(Table &table, const Request &request, const Query &query)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject())
        return error(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    // Instant columns in the changes are rewritten like inserted rows.
    const QJsonObject changes = normalised(document.object());
    std::vector<QJsonObject> rows = table.rows;
    QJsonArray changed;
    for (QJsonObject &row : rows) {
        // Rows the caller cannot write are skipped, not refused, so a PATCH that matches none
        // still succeeds and changes nothing.
        if (!writable(table, row, request.user_id) || !matches(row, query.filters))
            continue;
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
            row.insert(it.key(), it.value());
        // A change that would take a row out of the caller's ownership, such as a new user_id,
        // refuses the whole PATCH and stores nothing.
        if (!writable(table, row, request.user_id))
            return security_refusal(request.user_id, request.target);
        changed.append(project(row, query.select));
    }
    table.rows = std::move(rows);
    // Without return=representation the answer is 204 with no body; with it, 200 and the changed
    // rows.
    if (!read_prefer(request.headers).representation)
        return Reply{204, {}};
    return Reply{200, json(changed)};
}

FakeRestTables::Reply FakeRestTables::remove(Table &table, const Request &request, const Query &query)
{
    QJsonArray removed;
    std::vector<QJsonObject> kept;
    for (const QJsonObject &row : table.rows) {
        // As in update, rows the caller cannot write are kept without any refusal.
        if (writable(table, row, request.user_id) && matches(row, query.filters))
            removed.append(project(row, query.select));
        else
            kept.push_back(row);
    }
    table.rows = std::move(kept);
    if (!read_prefer(request.headers).representation)
        return Reply{204, {}};
    return Reply{200, json(removed)};
}

FakeRestTables::Reply FakeRestTables::call(const Request &request)
{
    // A body that is not an object gives empty arguments, so p_items is missing and push_tree
    // refuses with 22023.
    const QJsonObject arguments = QJsonDocument::fromJson(request.body).object();
    QJsonArray answer;
    // The whole call is one transaction: any refused item restores every table.
    const Tables before = m_tables;
    std::optional<Reply> failure;
    if (request.target == QStringLiteral("push_sessions")) {
        failure = push_tree(request.user_id, arguments.value(QStringLiteral("p_items")), QStringLiteral("session"),
                            QStringLiteral("roast_sessions"), QStringLiteral("session_id"),
                            {{QStringLiteral("events"), QStringLiteral("roast_events")},
                             {QStringLiteral("phases"), QStringLiteral("roast_phases")}},
                            answer);
    } else if (request.target == QStringLiteral("push_profiles")) {
        failure = push_tree(request.user_id, arguments.value(QStringLiteral("p_items")), QStringLiteral("profile"),
                            QStringLiteral("roast_profiles"), QStringLiteral("profile_id"),
                            {{QStringLiteral("triggers"), QStringLiteral("profile_triggers")}}, answer);
    } else {
        return error(404, QStringLiteral("PGRST202"),
                     QStringLiteral("Could not find the function public.%1 in the schema cache").arg(request.target));
    }
    if (failure) {
        // Tables that m_tables[] created during the call disappear again with the restore.
        m_tables = before;
        return *failure;
    }
    return Reply{200, json(answer)};
}

std::optional<FakeRestTables::Reply> FakeRestTables::push_tree(
    const QString &user, const QJsonValue &items, const QString &parent_field, const QString &parent_table,
    const QString &foreign_key, const std::vector<std::pair<QString, QString>> &children, QJsonArray &answer)
{
    if (!items.isArray())
        return error(400, QStringLiteral("22023"), QStringLiteral("p_items must be a JSON array"));
    // An undeclared parent table is created here with default Rules.
    Table &parents = m_tables[parent_table];
    for (const QJsonValue &item : items.toArray()) {
        QJsonObject parent = normalised(item.toObject().value(parent_field).toObject());
        // Example: id 7 gives "7" and id "abc" gives "abc"; a missing or null id gives empty text
        // and the call fails with 23502.
        const QString id = key_text(parent.value(QStringLiteral("id")));
        if (id.isEmpty())
            return error(400, QStringLiteral("23502"),
                         QStringLiteral("null value in column \"id\" of relation \"%1\"").arg(parent_table));
        // The owner is always the caller, whatever the item says.
        parent.insert(QStringLiteral("user_id"), user);
        // With user_id forced to the caller, this refuses only a signed-out caller, a shared
        // parent table or a row its shared_row rule marks shared.
        if (!writable(parents, parent, user))
            return security_refusal(user, parent_table);
        const auto existing = std::find_if(parents.rows.begin(), parents.rows.end(), [&](const QJsonObject &row) {
            return key_text(row.value(QStringLiteral("id"))) == id;
        });
        if (existing != parents.rows.end()) {
            // An existing row with the same id must already be the caller's; the item's columns
            // overwrite its own and the rest are kept.
            if (!writable(parents, *existing, user))
                return security_refusal(user, parent_table);
            for (auto it = parent.constBegin(); it != parent.constEnd(); ++it)
                existing->insert(it.key(), it.value());
            parent = *existing;
        } else {
            parents.rows.push_back(parent);
        }

        for (const auto &[field, child_table] : children) {
            Table &table = m_tables[child_table];
            // Children are replaced whole: the caller's rows linked to this parent are deleted,
            // then the item's list is added, so an item without the list deletes that parent's
            // children.
            std::erase_if(table.rows, [&](const QJsonObject &row) {
                return key_text(row.value(foreign_key)) == id && row.value(QStringLiteral("user_id")).toString() == user;
            });
            for (const QJsonValue &child : item.toObject().value(field).toArray()) {
                QJsonObject row = normalised(child.toObject());
                row.insert(QStringLiteral("user_id"), user);
                // Each child gets the caller as owner and the parent's id as text, whatever it
                // carried; with_key keys it if it has no key.
                row.insert(foreign_key, id);
                table.rows.push_back(with_key(table, row));
            }
        }
        // One entry per item, in order, with the stored row's id and updated_at after any merge.
        answer.append(QJsonObject{{QStringLiteral("id"), parent.value(QStringLiteral("id"))},
                                  {QStringLiteral("updated_at"), parent.value(QStringLiteral("updated_at"))}});
    }
    return std::nullopt;
}

}  // namespace quelvane::ui::test
