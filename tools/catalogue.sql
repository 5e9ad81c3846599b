-- The catalogue form of the declared functions, one line per function
-- header (F), argument (A), dependency on a function (D), description of a
-- function (M: the installer records there which version declared it),
-- EXECUTE privilege (P) and owner (O) of a function, and the database's SQL
-- dialect (S); the database installer compares the F
-- and A lines with the form this version declares. Arguments of
-- UDR functions describe their types through a domain of their own (then
-- the argument's own type fields are not used). A text's length is there in
-- bytes and in characters. A restore from a backup turns the catalogue's
-- NULL numbers into 0, so every NULL number is written as 0, and drops the
-- length in characters of a legacy argument (its length in bytes and its
-- character set say the same), which is written as 0: a database reads the
-- same before and after a backup and restore.
SET HEADING OFF;
SELECT CAST('F|' || TRIM(f.RDB$FUNCTION_NAME) || '|' || COALESCE(TRIM(f.RDB$ENTRYPOINT), '') || '|'
  || COALESCE(TRIM(f.RDB$MODULE_NAME), '') || '|' || COALESCE(f.RDB$RETURN_ARGUMENT, 0) || '|'
  || COALESCE(TRIM(f.RDB$ENGINE_NAME), '') AS VARCHAR(600))
  FROM RDB$FUNCTIONS f WHERE COALESCE(f.RDB$SYSTEM_FLAG, 0) = 0 AND f.RDB$PACKAGE_NAME IS NULL
UNION ALL
SELECT CAST('A|' || TRIM(a.RDB$FUNCTION_NAME) || '|' || a.RDB$ARGUMENT_POSITION || '|'
  || COALESCE(a.RDB$MECHANISM, 0) || '|'
  || COALESCE(IIF(d.RDB$FIELD_NAME IS NULL, a.RDB$FIELD_TYPE, d.RDB$FIELD_TYPE), 0) || '|'
  || COALESCE(IIF(d.RDB$FIELD_NAME IS NULL, a.RDB$FIELD_SUB_TYPE, d.RDB$FIELD_SUB_TYPE), 0) || '|'
  || COALESCE(IIF(d.RDB$FIELD_NAME IS NULL, a.RDB$FIELD_LENGTH, d.RDB$FIELD_LENGTH), 0) || '|'
  || COALESCE(IIF(d.RDB$FIELD_NAME IS NULL, a.RDB$FIELD_SCALE, d.RDB$FIELD_SCALE), 0) || '|'
  || COALESCE(IIF(d.RDB$FIELD_NAME IS NULL, a.RDB$CHARACTER_SET_ID, d.RDB$CHARACTER_SET_ID), 0) || '|'
  || COALESCE(IIF(d.RDB$FIELD_NAME IS NULL, 0, d.RDB$CHARACTER_LENGTH), 0) AS VARCHAR(600))
  FROM RDB$FUNCTION_ARGUMENTS a LEFT JOIN RDB$FIELDS d ON d.RDB$FIELD_NAME = a.RDB$FIELD_SOURCE
  WHERE a.RDB$PACKAGE_NAME IS NULL;
-- A view's column that calls a function is recorded as a computed field
-- (type 3) of a generated name: the view that holds it is named instead.
SELECT CAST('D|' || TRIM(d.RDB$DEPENDED_ON_NAME) || '|'
  || TRIM(COALESCE(rf.RDB$RELATION_NAME, d.RDB$DEPENDENT_NAME)) AS VARCHAR(600))
  FROM RDB$DEPENDENCIES d
  LEFT JOIN RDB$RELATION_FIELDS rf ON d.RDB$DEPENDENT_TYPE = 3 AND rf.RDB$FIELD_SOURCE = d.RDB$DEPENDENT_NAME
  WHERE d.RDB$DEPENDED_ON_TYPE = 15;
-- The first line of each description (the installer's own is one short
-- line). Only built-ins that are reserved words: the library's own
-- functions (replace, ...) take precedence over unreserved ones.
SELECT CAST('M|' || TRIM(f.RDB$FUNCTION_NAME) || '|'
  || CAST(SUBSTRING(f.RDB$DESCRIPTION FROM 1 FOR 100) AS VARCHAR(100)) AS VARCHAR(600))
  FROM RDB$FUNCTIONS f WHERE COALESCE(f.RDB$SYSTEM_FLAG, 0) = 0 AND f.RDB$PACKAGE_NAME IS NULL
  AND f.RDB$DESCRIPTION IS NOT NULL;
SELECT CAST('S|' || MON$SQL_DIALECT AS VARCHAR(600)) FROM MON$DATABASE;
-- The engine's version (E): it tells whether the engine can run legacy
-- functions at all.
SELECT CAST('E|' || RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') AS VARCHAR(600)) FROM RDB$DATABASE;
-- Who may execute each function (P): the grantee's type (RDB$USER_TYPE),
-- the grant option, and the grantee last, since a quoted name may hold any
-- character; and each function's owner (O), whose own privilege comes with
-- the function and is no grant that the installer keeps.
SELECT CAST('P|' || TRIM(p.RDB$RELATION_NAME) || '|' || p.RDB$USER_TYPE || '|' || COALESCE(p.RDB$GRANT_OPTION, 0)
  || '|' || TRIM(p.RDB$USER) AS VARCHAR(600))
  FROM RDB$USER_PRIVILEGES p WHERE p.RDB$OBJECT_TYPE = 15 AND p.RDB$PRIVILEGE = 'X';
SELECT CAST('O|' || TRIM(f.RDB$FUNCTION_NAME) || '|' || COALESCE(TRIM(f.RDB$OWNER_NAME), '') AS VARCHAR(600))
  FROM RDB$FUNCTIONS f WHERE COALESCE(f.RDB$SYSTEM_FLAG, 0) = 0 AND f.RDB$PACKAGE_NAME IS NULL;
