#pragma once
// The store's tables and the statements its registry semantics run on them, every name and
// value a bound parameter.

namespace quorvane::registry::store {

// Names are stored twice: as given (UTF-16LE) and folded per UTF-16 unit (WideFoldChar) as
// UTF-16BE, so that the BLOB order of the folded name is the order in which the registry
// enumerates subkeys and values. Each table is keyed by what a call knows: a key by its
// parent's id and its folded name, a value by its key's id and its folded name, so that every
// row is one entry of one B-tree. The hives are ids 1 to 4, without a row; a key is found by
// walking from its hive, or from the deepest key above it that the transaction knows. Key ids
// come from registry_ids and are never given twice, so that a handle to a deleted key never
// reaches another.
inline constexpr char kCreateSchema[] = R"sql(
CREATE TABLE registry_keys(
  parent INTEGER NOT NULL,
  folded BLOB NOT NULL,
  id INTEGER NOT NULL,
  name BLOB NOT NULL,
  PRIMARY KEY(parent, folded)) WITHOUT ROWID;
CREATE TABLE registry_values(
  key INTEGER NOT NULL,
  folded BLOB NOT NULL,
  name BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, folded)) WITHOUT ROWID;
CREATE TABLE registry_ids(next INTEGER NOT NULL);
INSERT INTO registry_ids VALUES (5);
PRAGMA application_id = 1364346673;
PRAGMA user_version = 3;
)sql";

inline constexpr const char* kSchemaObjects[] = {"registry_keys", "registry_values",
                                                 "registry_ids"};

inline constexpr char kSqlFindChild[] =
    "SELECT id FROM registry_keys WHERE parent = ?1 AND folded = ?2";
inline constexpr char kSqlInsertKey[] =
    "INSERT INTO registry_keys(parent, folded, id, name) VALUES (?1, ?2, ?3, ?4)";
// ?2: the key is a hive, which has no row.
inline constexpr char kSqlKeyInfo[] =
    "SELECT (SELECT count(*) FROM registry_keys WHERE parent = ?1),"
    " (SELECT count(*) FROM registry_values WHERE key = ?1),"
    " ?2 OR EXISTS (SELECT 1 FROM registry_keys WHERE parent = ?3 AND folded = ?4 AND id = ?1)";
inline constexpr char kSqlKeyAlive[] =
    "SELECT 1 FROM registry_keys WHERE parent = ?1 AND folded = ?2 AND id = ?3";
inline constexpr char kSqlSubKeyNames[] =
    "SELECT name FROM registry_keys WHERE parent = ?1 ORDER BY folded";
// The subkeys with their values, one row per value (or one without a value), in the order of
// the subkeys and then of their values.
inline constexpr char kSqlSubKeysWithValues[] =
    "SELECT k.name, k.folded, k.id, v.name, v.folded, v.type, v.data FROM registry_keys k"
    " LEFT JOIN registry_values v ON v.key = k.id WHERE k.parent = ?1"
    " ORDER BY k.folded, v.folded";
// The subkeys of those subkeys (a verb's command key) with their values, alike, in the order of
// the subkeys above them (?1's listing), then their own and their values; ?1's subkeys first.
inline constexpr char kSqlSubSubKeysWithValues[] =
    "SELECT k.name, k.folded, k.id, v.name, v.folded, v.type, v.data, k.parent"
    " FROM registry_keys p JOIN registry_keys k ON k.parent = p.id"
    " LEFT JOIN registry_values v ON v.key = k.id WHERE p.parent = ?1"
    " ORDER BY p.folded, k.folded, v.folded";
inline constexpr char kSqlValueNames[] =
    "SELECT name FROM registry_values WHERE key = ?1 ORDER BY folded";
inline constexpr char kSqlKeyValues[] =
    "SELECT name, folded, type, data FROM registry_values WHERE key = ?1 ORDER BY folded";
inline constexpr char kSqlQueryValue[] =
    "SELECT type, data FROM registry_values WHERE key = ?1 AND folded = ?2";
// Only into a key that still exists (?6: known to); an existing value keeps its name as first
// written and its place in the enumeration.
inline constexpr char kSqlSetValue[] =
    "INSERT INTO registry_values(key, folded, name, type, data) SELECT ?1, ?3, ?2, ?4, ?5"
    " WHERE ?6 OR EXISTS (SELECT 1 FROM registry_keys WHERE parent = ?7 AND folded = ?8"
    " AND id = ?1)"
    " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data";
// The same into a key known to exist. A single row of VALUES, unlike a SELECT, lets SQLite
// write it without a statement journal.
inline constexpr char kSqlPutValue[] =
    "INSERT INTO registry_values(key, folded, name, type, data) VALUES (?1, ?3, ?2, ?4, ?5)"
    " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data";
inline constexpr char kSqlDeleteValue[] =
    "DELETE FROM registry_values WHERE key = ?1 AND folded = ?2";
// A key's subtree: the values of every key in it, the keys below it, then the key itself.
inline constexpr char kSqlDeleteTreeValues[] =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
    " SELECT k.id FROM registry_keys k, tree WHERE k.parent = tree.id)"
    " DELETE FROM registry_values WHERE key IN tree";
inline constexpr char kSqlDeleteTreeKeys[] =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
    " SELECT k.id FROM registry_keys k, tree WHERE k.parent = tree.id)"
    " DELETE FROM registry_keys WHERE parent IN tree";
inline constexpr char kSqlDeleteKey[] =
    "DELETE FROM registry_keys WHERE parent = ?1 AND folded = ?2";
// Around the three, so that a subtree goes whole or not at all.
inline constexpr char kSqlTreeBegin[] = "SAVEPOINT registry_tree";
inline constexpr char kSqlTreeEnd[] = "RELEASE registry_tree";
inline constexpr char kSqlTreeUndo[] = "ROLLBACK TO registry_tree";

}  // namespace quorvane::registry::store
