/* The driver's own result sets through the driver manager: SQLGetTypeInfo
 * and the catalog functions describe their columns as ODBC says (signed
 * numeric columns are not unsigned, so a client reads DATA_TYPE as a signed
 * short), and an ODBC 2 application sees the ODBC 2 column names.
 * Usage: catalog, with ODBCSYSINI/ODBCINI naming data source "qnodbc". */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>

/* Total of failed checks over both tests; main turns any nonzero value into exit status 1. */
static int failures;

/* Records a failure and carries on, so one run can report several. The do/while wrapper makes the
   macro a single statement, usable under an unbraced if. */
#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                                              \
    }                                                                          \
  } while (0)

/* Opens a fresh environment, connection and statement that behave as the given ODBC version. The
   caller owns all three handles and passes them to done(). */
static SQLHSTMT statement_as(long version, SQLHENV *env, SQLHDBC *dbc) {
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env);
  /* The version must be set before a connection is allocated on the environment. The attribute is
     an integer, so it travels in the pointer argument itself. */
  SQLSetEnvAttr(*env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)version, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, *env, dbc);
  CHECK(SQL_SUCCEEDED(SQLConnect(*dbc, (SQLCHAR *)"qnodbc", SQL_NTS, NULL, 0, NULL, 0)));
  SQLAllocHandle(SQL_HANDLE_STMT, *dbc, &stmt);
  return stmt;
}

/* Releases in the reverse order of statement_as(): a connection must be disconnected before it is
   freed, and an environment can go only after its connections. */
static void done(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

static void column_name(SQLHSTMT stmt, SQLUSMALLINT column, char *name, size_t size) {
  SQLSMALLINT length, type, digits, nullable;
  SQLULEN column_size;
  /* If the describe call fails without writing a name, the caller compares an empty string, which
     matches no expected name. */
  name[0] = '\0';
  SQLDescribeCol(stmt, column, (SQLCHAR *)name, (SQLSMALLINT)size, &length, &type, &column_size,
                 &digits, &nullable);
}

static void type_info_signedness(void) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt = statement_as(SQL_OV_ODBC3, &env, &dbc);
  CHECK(SQLGetTypeInfo(stmt, SQL_ALL_TYPES) == SQL_SUCCESS);
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt, &columns);
  CHECK(columns == 19);
  for (SQLUSMALLINT c = 1; c <= (SQLUSMALLINT)columns; c++) {
    /* The starting values make a failed attribute call visible: 0 is neither of the accepted
       numeric types nor SQL_VARCHAR, and -1 is neither SQL_TRUE nor SQL_FALSE. */
    SQLLEN type = 0, is_unsigned = -1;
    SQLColAttribute(stmt, c, SQL_DESC_CONCISE_TYPE, NULL, 0, NULL, &type);
    SQLColAttribute(stmt, c, SQL_DESC_UNSIGNED, NULL, 0, NULL, &is_unsigned);
    int numeric = type == SQL_SMALLINT || type == SQL_INTEGER;
    CHECK(numeric || type == SQL_VARCHAR);
    /* ODBC reports SQL_TRUE for columns that are not numeric, so a VARCHAR column must say
       unsigned while SMALLINT and INTEGER must not. The values are printed here because CHECK
       shows only the text of its condition. */
    if (is_unsigned != (numeric ? SQL_FALSE : SQL_TRUE))
      fprintf(stderr, "column %u of type %ld: SQL_DESC_UNSIGNED %ld\n", c, (long)type,
              (long)is_unsigned);
    CHECK(is_unsigned == (numeric ? SQL_FALSE : SQL_TRUE));
  }
  /* Every row's DATA_TYPE reads as a signed short. */
  int rows = 0;
  /* Any result other than SQL_SUCCESS ends the loop, an error as well as the end of data; the row
     count below catches a stop within the first five rows. */
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    SQLSMALLINT data_type = 0;
    CHECK(SQLGetData(stmt, 2, SQL_C_SSHORT, &data_type, 0, NULL) == SQL_SUCCESS);
    CHECK(data_type != 0);
    rows++;
  }
  CHECK(rows > 5);
  done(env, dbc, stmt);
}

/* Runs each case under both versions. Since the version belongs to the environment, every pass
   connects anew: 12 cases times 2 versions gives 24 connections. */
static void odbc2_names(void) {
  static const struct {
    int function; /* 0 type info, 1 columns, 2 statistics, 3 tables */
    SQLUSMALLINT column;
    const char *odbc3, *odbc2;
  } cases[] = {
      {0, 3, "COLUMN_SIZE", "PRECISION"},
      {0, 11, "FIXED_PREC_SCALE", "MONEY"},
      {0, 12, "AUTO_UNIQUE_VALUE", "AUTO_INCREMENT"},
      {1, 1, "TABLE_CAT", "TABLE_QUALIFIER"},
      {1, 2, "TABLE_SCHEM", "TABLE_OWNER"},
      {1, 7, "COLUMN_SIZE", "PRECISION"},
      {1, 8, "BUFFER_LENGTH", "LENGTH"},
      {1, 9, "DECIMAL_DIGITS", "SCALE"},
      {1, 10, "NUM_PREC_RADIX", "RADIX"},
      {2, 8, "ORDINAL_POSITION", "SEQ_IN_INDEX"},
      {2, 10, "ASC_OR_DESC", "COLLATION"},
      {3, 1, "TABLE_CAT", "TABLE_QUALIFIER"},
  };
  for (int version = 2; version <= 3; version++) {
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
      SQLHENV env;
      SQLHDBC dbc;
      SQLHSTMT stmt = statement_as(version == 2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3, &env, &dbc);
      SQLRETURN rc;
      switch (cases[i].function) {
        case 0:
          rc = SQLGetTypeInfo(stmt, SQL_ALL_TYPES);
          break;
        case 1:
          rc = SQLColumns(stmt, NULL, 0, NULL, 0, (SQLCHAR *)"%", SQL_NTS, NULL, 0);
          break;
        case 2:
          rc = SQLStatistics(stmt, NULL, 0, NULL, 0, (SQLCHAR *)"t", SQL_NTS, SQL_INDEX_ALL,
                             SQL_QUICK);
          break;
        default:
          rc = SQLTables(stmt, NULL, 0, NULL, 0, (SQLCHAR *)"%", SQL_NTS, NULL, 0);
      }
      CHECK(SQL_SUCCEEDED(rc));
      char name[64];
      /* Column names are metadata of the executed call, so no row needs fetching. */
      column_name(stmt, cases[i].column, name, sizeof name);
      /* For the first case, column 3 of the type info must be PRECISION under version 2 and
         COLUMN_SIZE under version 3. */
      const char *want = version == 2 ? cases[i].odbc2 : cases[i].odbc3;
      if (strcmp(name, want) != 0)
        fprintf(stderr, "ODBC %d, case %zu: column %u is %s, not %s\n", version, i, cases[i].column,
                name, want);
      CHECK(strcmp(name, want) == 0);
      done(env, dbc, stmt);
    }
  }
}

int main(void) {
  type_info_signedness();
  odbc2_names();
  if (failures) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  puts("catalog: all checks passed");
  return 0;
}
