#pragma once
// Record descriptors: each row type says, once, its table name and its columns (name, member,
// primary key). Everything the database does with rows is driven from that description, so no
// statement is ever built from data: only the fixed, quoted names of the descriptor go into
// statement text and every value is bound.
//
//   struct OwnedSticker { std::int32_t Id = 0; std::int32_t AvailableQuantity = 0; bool Glued = false; };
//   template <> struct KLRecord<OwnedSticker> {
//       static constexpr std::string_view TABLE = "OwnedStickerDAO";
//       static constexpr auto COLUMNS = std::make_tuple(
//           KLPrimaryKey("Id", &OwnedSticker::Id),
//           KLColumn("AvailableQuantity", &OwnedSticker::AvailableQuantity),
//           KLColumn("Glued", &OwnedSticker::Glued));
//   };

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "data/SqliteConnection.h"
#include "data/StoredDateTime.h"
#include "frame/DateTime.h"
#include "platform/base/StringUtils.h"

namespace kl {

template <class T>
struct KLRecord;  // specialised per row type

template <class T>
concept KLRecordType = requires {
    { KLRecord<T>::TABLE } -> std::convertible_to<std::string_view>;
    KLRecord<T>::COLUMNS;
};

template <class Owner, class Member>
struct KLColumnInfo {
    std::string_view name;
    Member Owner::*member;
    bool primaryKey;
};

template <class Owner, class Member>
constexpr KLColumnInfo<Owner, Member> KLColumn(std::string_view name, Member Owner::*member) {
    return {name, member, false};
}

template <class Owner, class Member>
constexpr KLColumnInfo<Owner, Member> KLPrimaryKey(std::string_view name, Member Owner::*member) {
    return {name, member, true};
}

// How one member type is stored in a column.
template <class M, class Enable = void>
struct KLSqlValue;

template <class M>
struct KLSqlValue<M, std::enable_if_t<std::is_integral_v<M>>> {
    static constexpr std::string_view TYPE = "INTEGER";
    static SqlValue To(const M& v) { return static_cast<std::int64_t>(v); }
    static M From(const SqliteStatement& s, int c) { return static_cast<M>(s.ColumnInt64(c)); }
};

template <class M>
struct KLSqlValue<M, std::enable_if_t<std::is_enum_v<M>>> {
    static constexpr std::string_view TYPE = "INTEGER";
    static SqlValue To(const M& v) { return static_cast<std::int64_t>(v); }
    static M From(const SqliteStatement& s, int c) { return static_cast<M>(s.ColumnInt64(c)); }
};

template <class M>
struct KLSqlValue<M, std::enable_if_t<std::is_floating_point_v<M>>> {
    static constexpr std::string_view TYPE = "REAL";
    static SqlValue To(const M& v) { return static_cast<double>(v); }
    static M From(const SqliteStatement& s, int c) { return static_cast<M>(s.ColumnDouble(c)); }
};

template <>
struct KLSqlValue<std::string> {
    static constexpr std::string_view TYPE = "TEXT";
    static SqlValue To(const std::string& v) { return v; }
    static std::string From(const SqliteStatement& s, int c) { return s.ColumnText(c); }
};

template <>
struct KLSqlValue<SqlBlob> {
    static constexpr std::string_view TYPE = "BLOB";
    static SqlValue To(const SqlBlob& v) { return v; }
    static SqlBlob From(const SqliteStatement& s, int c) { return s.ColumnBlob(c); }
};

// Date-times are stored as text in their round-trip form.
template <>
struct KLSqlValue<DateTime> {
    static constexpr std::string_view TYPE = "TEXT";
    static SqlValue To(const DateTime& v) { return DateTimeToStoredText(v); }
    static DateTime From(const SqliteStatement& s, int c) {
        auto parsed = DateTimeFromStoredText(s.ColumnText(c));
        if (!parsed) throw SqliteError(20 /* SQLITE_MISMATCH */, "Not a date-time: " + s.ColumnText(c));
        return *parsed;
    }
};

template <class M>
struct KLSqlValue<std::optional<M>> {
    static constexpr std::string_view TYPE = KLSqlValue<M>::TYPE;
    static SqlValue To(const std::optional<M>& v) { return v ? KLSqlValue<M>::To(*v) : SqlValue{}; }
    static std::optional<M> From(const SqliteStatement& s, int c) {
        if (s.ColumnIsNull(c)) return std::nullopt;
        return KLSqlValue<M>::From(s, c);
    }
};

namespace kl_record_detail {

template <class T>
constexpr std::size_t ColumnCount() {
    return std::tuple_size_v<std::remove_cvref_t<decltype(KLRecord<T>::COLUMNS)>>;
}

template <class T, class F>
void ForEachColumn(F&& f) {
    std::apply([&](const auto&... column) { (f(column), ...); }, KLRecord<T>::COLUMNS);
}

template <class Member>
using Stored = std::remove_cvref_t<Member>;

}  // namespace kl_record_detail

template <KLRecordType T>
std::string KLQuotedTable() {
    return SqliteConnection::QuoteIdentifier(KLRecord<T>::TABLE);
}

// CREATE TABLE IF NOT EXISTS with one column per descriptor entry.
template <KLRecordType T>
std::string KLCreateTableSql() {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + KLQuotedTable<T>() + " (";
    bool first = true;
    kl_record_detail::ForEachColumn<T>([&](const auto& column) {
        using M = kl_record_detail::Stored<decltype(std::declval<T&>().*(column.member))>;
        if (!first) sql += ", ";
        first = false;
        sql += SqliteConnection::QuoteIdentifier(column.name);
        sql += ' ';
        sql += KLSqlValue<M>::TYPE;
        if (column.primaryKey) sql += " PRIMARY KEY NOT NULL";
    });
    sql += ')';
    return sql;
}

template <KLRecordType T>
std::string KLColumnListSql() {
    std::string list;
    kl_record_detail::ForEachColumn<T>([&](const auto& column) {
        if (!list.empty()) list += ", ";
        list += SqliteConnection::QuoteIdentifier(column.name);
    });
    return list;
}

template <KLRecordType T>
std::string KLInsertOrReplaceSql() {
    std::string sql = "INSERT OR REPLACE INTO " + KLQuotedTable<T>() + " (" + KLColumnListSql<T>() + ") VALUES (";
    for (std::size_t i = 0; i < kl_record_detail::ColumnCount<T>(); ++i) {
        if (i > 0) sql += ", ";
        sql += '?';
        sql += std::to_string(i + 1);
    }
    sql += ')';
    return sql;
}

template <KLRecordType T>
std::string KLSelectAllSql() {
    return "SELECT " + KLColumnListSql<T>() + " FROM " + KLQuotedTable<T>();
}

// The name of the primary-key column; a descriptor without one cannot be used for key look-ups.
template <KLRecordType T>
std::string_view KLPrimaryKeyName() {
    std::string_view name;
    kl_record_detail::ForEachColumn<T>([&](const auto& column) {
        if (column.primaryKey && name.empty()) name = column.name;
    });
    return name;
}

template <KLRecordType T>
void KLBindRecord(SqliteStatement& statement, const T& row) {
    int index = 1;
    kl_record_detail::ForEachColumn<T>([&](const auto& column) {
        using M = kl_record_detail::Stored<decltype(row.*(column.member))>;
        statement.Bind(index++, KLSqlValue<M>::To(row.*(column.member)));
    });
}

// Maps result columns to descriptor columns by name (case-insensitive, as SQLite names are), so
// any query over the table, "SELECT *" included, reads into rows. Columns the query lacks keep
// the row's initial values.
template <KLRecordType T>
class KLRowReader {
public:
    explicit KLRowReader(const SqliteStatement& statement) {
        indices_.fill(-1);
        const int count = statement.ColumnCount();
        std::size_t slot = 0;
        kl_record_detail::ForEachColumn<T>([&](const auto& column) {
            for (int c = 0; c < count; ++c) {
                if (base::EqualsIgnoreCase(statement.ColumnName(c), column.name)) {
                    indices_[slot] = c;
                    break;
                }
            }
            ++slot;
        });
    }

    T Read(const SqliteStatement& statement) const {
        T row{};
        std::size_t slot = 0;
        kl_record_detail::ForEachColumn<T>([&](const auto& column) {
            using M = kl_record_detail::Stored<decltype(row.*(column.member))>;
            const int c = indices_[slot++];
            if (c < 0) return;
            if (statement.ColumnIsNull(c) && !IsOptional<M>::value) return;
            row.*(column.member) = KLSqlValue<M>::From(statement, c);
        });
        return row;
    }

private:
    template <class M>
    struct IsOptional : std::false_type {};
    template <class M>
    struct IsOptional<std::optional<M>> : std::true_type {};

    std::array<int, kl_record_detail::ColumnCount<T>()> indices_{};
};

// Every row a prepared, bound statement yields.
template <KLRecordType T>
std::vector<T> KLReadRows(SqliteStatement& statement) {
    std::vector<T> rows;
    std::optional<KLRowReader<T>> reader;
    while (statement.Step()) {
        if (!reader) reader.emplace(statement);
        rows.push_back(reader->Read(statement));
    }
    return rows;
}

}  // namespace kl
