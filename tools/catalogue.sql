-- The catalogue form of the declared functions, one line per function
-- header (F), argument (A) and dependency on a function (D); the database
-- installer compares it with the form this version declares. Arguments of
-- UDR functions describe their types through a domain of their own. A
-- text's length is there in bytes and in characters.
SET HEADING OFF;
SELECT CAST('F|' || TRIM(f.RDB$FUNCTION_NAME) || '|' || COALESCE(TRIM(f.RDB$ENTRYPOINT), '') || '|'
  || COALESCE(TRIM(f.RDB$MODULE_NAME), '') || '|' || COALESCE(f.RDB$RETURN_ARGUMENT, '') || '|'
  || COALESCE(TRIM(f.RDB$ENGINE_NAME), '') AS VARCHAR(600))
  FROM RDB$FUNCTIONS f WHERE COALESCE(f.RDB$SYSTEM_FLAG, 0) = 0 AND f.RDB$PACKAGE_NAME IS NULL
UNION ALL
SELECT CAST('A|' || TRIM(a.RDB$FUNCTION_NAME) || '|' || a.RDB$ARGUMENT_POSITION || '|'
  || COALESCE(a.RDB$MECHANISM, '') || '|' || COALESCE(a.RDB$FIELD_TYPE, d.RDB$FIELD_TYPE, '') || '|'
  || COALESCE(a.RDB$FIELD_SUB_TYPE, d.RDB$FIELD_SUB_TYPE, '') || '|'
  || COALESCE(a.RDB$FIELD_LENGTH, d.RDB$FIELD_LENGTH, '') || '|'
  || COALESCE(a.RDB$FIELD_SCALE, d.RDB$FIELD_SCALE, '') || '|'
  || COALESCE(a.RDB$CHARACTER_SET_ID, d.RDB$CHARACTER_SET_ID, '') || '|'
  || COALESCE(a.RDB$CHARACTER_LENGTH, d.RDB$CHARACTER_LENGTH, '') AS VARCHAR(600))
  FROM RDB$FUNCTION_ARGUMENTS a LEFT JOIN RDB$FIELDS d ON d.RDB$FIELD_NAME = a.RDB$FIELD_SOURCE
  WHERE a.RDB$PACKAGE_NAME IS NULL;
-- A view's column that calls a function is recorded as a computed field
-- (type 3) of a generated name: the view that holds it is named instead.
SELECT CAST('D|' || TRIM(d.RDB$DEPENDED_ON_NAME) || '|'
  || TRIM(COALESCE(rf.RDB$RELATION_NAME, d.RDB$DEPENDENT_NAME)) AS VARCHAR(600))
  FROM RDB$DEPENDENCIES d
  LEFT JOIN RDB$RELATION_FIELDS rf ON d.RDB$DEPENDENT_TYPE = 3 AND rf.RDB$FIELD_SOURCE = d.RDB$DEPENDENT_NAME
  WHERE d.RDB$DEPENDED_ON_TYPE = 15;
