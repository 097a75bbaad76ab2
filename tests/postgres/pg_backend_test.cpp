// The PostgreSQL backend against a live server: KVAD_PG_URI names one (scripts/pg_cluster.sh
// starts a throwaway cluster and sets it); without it the server tests are skipped. Each test
// gets a database of its own with the schema applied.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include "kvad_nso/errors.h"
#include "kvad_nso/recordset.h"
#include "pg_connection.h"
#include "postgres/pg_database.h"
#include "support/expect_error.h"
#include "support/test_backend.h"
#include "tsql/tsql_translator.h"

namespace kvad::db {
namespace {

std::string ServerUri() {
    const char* uri = std::getenv("KVAD_PG_URI");
    return uri == nullptr ? std::string() : std::string(uri);
}

// The URI of another database on the same server.
std::string WithDatabase(const std::string& uri, const std::string& name) {
    const std::size_t slash = uri.find('/', uri.find("://") + 3);
    const std::size_t query = uri.find('?', slash);
    return uri.substr(0, slash + 1) + name + (query == std::string::npos ? "" : uri.substr(query));
}

class PgBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string server = ServerUri();
        if (server.empty()) {
            GTEST_SKIP() << "KVAD_PG_URI is not set (run under scripts/pg_cluster.sh)";
        }
        static std::atomic<int> counter{0};
        name_ = "kvad_t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        admin_ = OpenPostgres(server);
        ExecutePostgresScript(*admin_, "CREATE DATABASE " + name_);
        uri_ = WithDatabase(server, name_);
        db_ = OpenPostgres(uri_);
        ASSERT_GT(ApplyPostgresSchema(*db_), 0);
    }
    void TearDown() override {
        db_.reset();
        if (admin_) {
            ExecutePostgresScript(*admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        }
    }

    void AddDocument(const std::string& number, int company = 1) {
        db_->Execute("INSERT INTO IE91_NSOFILES (IE91_DITTA_CG18, IE91_IDORD, IE91_ISSUEDATE, "
                     "IE91_ENDPOINTID) VALUES (" +
                     std::to_string(company) + ", '" + number + "', '2024-03-05', 'UFABC1')");
    }
    long Count(const std::string& where) {
        return db_->Query("SELECT COUNT(*) AS N FROM IE91_NSOFILES WHERE " + where)
            ->Value("N")
            .ToLong();
    }

    std::string name_;
    std::string uri_;
    std::shared_ptr<Connection> admin_;
    std::shared_ptr<Connection> db_;
};

TEST_F(PgBackendTest, SchemaIsAppliedOnceWithTheDeclaredNamesInTheCatalogue) {
    const int version = PostgresSchemaVersion(*db_);
    EXPECT_EQ(ApplyPostgresSchema(*db_), version);
    // The catalogue gives the names and T-SQL types as declared, not PostgreSQL's.
    const auto columns = db_->Query(
        "SELECT c.name, c.xtype FROM sys.syscolumns c INNER JOIN sys.tables t ON t.object_id = "
        "c.id WHERE t.name = 'ie92_nsotestataxml' AND c.name = 'ie92_deliveryterms_specialterms'");
    ASSERT_FALSE(columns->Eof());
    EXPECT_EQ(columns->Value("name").Text(), "IE92_DeliveryTerms_SpecialTerms");
    EXPECT_EQ(columns->Value("xtype").ToLong(), 231); // nvarchar
}

TEST_F(PgBackendTest, ColumnNamesAreTheCataloguesQuotedAndAnUnknownOneIsAnError) {
    // Read a table at a time: each column's name must still be its own.
    PgConnection& pg = AsPostgres(*db_);
    const std::string oid = test::ServerValue(uri_, "SELECT '\"IE91_NSOFILES\"'::regclass::oid");
    const int count = std::stoi(test::ServerValue(
        uri_, "SELECT COUNT(*) FROM pg_attribute WHERE attnum > 0 AND attrelid = " + oid));
    ASSERT_GT(count, 10);
    const auto table = static_cast<Oid>(std::stoul(oid));
    for (int column = count; column >= 1; --column) {
        EXPECT_EQ(pg.ColumnName(table, column),
                  test::ServerValue(uri_, "SELECT quote_ident(attname) FROM pg_attribute WHERE "
                                          "attrelid = " +
                                              oid + " AND attnum = " + std::to_string(column)))
            << column;
    }
    EXPECT_EQ(pg.ColumnName(table, 1), "\"IE91_ID\"");
    EXPECT_THROW((void)pg.ColumnName(table, count + 50), DbError);
}

TEST_F(PgBackendTest, TextComparesWithoutCaseAndUniqueKeysToo) {
    AddDocument("abc-1");
    EXPECT_EQ(Count("IE91_IDORD = 'ABC-1'"), 1);
    EXPECT_EQ(Count("IE91_IDORD LIKE 'AB%'"), 1);
    EXPECT_EQ(Count("ISNULL(IE91_RIF_IDORD, '') = ''"), 1);
    // A document registered twice, differing only in case: a unique violation.
    EXPECT_THROW(AddDocument("ABC-1"), DbError);
    ASSERT_EQ(db_->Errors().size(), 1U);
    EXPECT_EQ(db_->Errors()[0].sqlState, "23505");
}

TEST_F(PgBackendTest, SavepointsUndoTheirLevelAndAFailedStatementOnlyItself) {
    TransactionScope outer(*db_);
    AddDocument("A");
    {
        TransactionScope inner(*db_);
        AddDocument("B");
    } // rolled back
    EXPECT_THROW(AddDocument("A"), DbError);
    AddDocument("C"); // the transaction goes on after the failed statement
    outer.Commit();
    EXPECT_EQ(Count("1 = 1"), 2);
    EXPECT_EQ(Count("IE91_IDORD = 'B'"), 0);
}

TEST_F(PgBackendTest, StatementsArePreparedOnceAndDecimalsStayExact) {
    AddDocument("A");
    auto& pg = AsPostgres(*db_);
    // Prepared when it comes again, then reused.
    const std::size_t before = pg.KeptStatements();
    for (const std::size_t kept : {before, before + 1, before + 1}) {
        db_->Execute("UPDATE IE91_NSOFILES SET IE91_PROCESSATO = 1 WHERE IE91_ID = 1");
        EXPECT_EQ(pg.KeptStatements(), kept);
    }

    const auto sum = db_->Query("SELECT CONVERT(DECIMAL(19, 6), 0.1) + CONVERT(DECIMAL(19, 6), "
                                "0.2) AS S");
    EXPECT_EQ(sum->Value("S").Type(), VarType::Decimal);
    EXPECT_EQ(sum->Value("S").ToDecimal(), *Decimal::Parse("0.3"));
}

TEST_F(PgBackendTest, AStatementFailingTheFirstTimeItRunsInATransactionFailsAloneAgain) {
    AddDocument("A");
    TransactionScope scope(*db_);
    // Run unprepared, then prepared and failed in the same round trip, then reused as the
    // server kept it.
    const std::string twice = "INSERT INTO IE91_NSOFILES (IE91_DITTA_CG18, IE91_IDORD, "
                              "IE91_ISSUEDATE, IE91_ENDPOINTID) VALUES (1, 'a', '2024-03-05', "
                              "'ufabc1')";
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        (void)test::ExpectDbError("23505", [&] { db_->Execute(twice); });
    }
    AddDocument("B");
    scope.Commit();
    EXPECT_EQ(Count("1 = 1"), 2);
}

TEST_F(PgBackendTest, ColumnListsAreReadOnceUntilTheSchemaChanges) {
    auto& pg = AsPostgres(*db_);
    const std::string list = "SELECT c.name FROM sys.tables t INNER JOIN sys.syscolumns c ON "
                             "c.id = t.object_id WHERE t.name = 'IE9A_NSOCORPOSCONTIXML'";
    const long columns = db_->Query(list)->RecordCount();
    const std::size_t reads = pg.CatalogueReads();
    {
        TransactionScope scope(*db_);
        EXPECT_EQ(db_->Query(list)->RecordCount(), columns);
        EXPECT_EQ(db_->Query(list)->RecordCount(), columns);
        scope.Commit();
    }
    EXPECT_EQ(db_->Query(list)->RecordCount(), columns);
    EXPECT_EQ(pg.CatalogueReads(), reads);
    // Another session's migration is seen at the next statement outside a transaction.
    const auto other = OpenPostgres(uri_);
    ExecutePostgresScript(*other,
                          "ALTER TABLE \"IE9A_NSOCORPOSCONTIXML\" ADD COLUMN \"IE9A_EXTRA\" int");
    EXPECT_EQ(db_->Query(list)->RecordCount(), columns + 1);
    // And this session's own change at once.
    ExecutePostgresScript(*db_,
                          "ALTER TABLE \"IE9A_NSOCORPOSCONTIXML\" DROP COLUMN \"IE9A_EXTRA\"");
    EXPECT_EQ(db_->Query(list)->RecordCount(), columns);
    EXPECT_EQ(pg.CatalogueReads(), reads + 2);
}

// PostgreSQL's plan of a T-SQL statement as this backend translates it.
std::string PlanOf(Connection& db, const std::string& tsql) {
    auto& pg = AsPostgres(db);
    const PgResult plan = pg.ExecuteNative("EXPLAIN (COSTS OFF) " +
                                           TranslateTsql(tsql, pg, SqlDialect::Postgres).sql);
    std::string text;
    for (int row = 0; row < PQntuples(plan.get()); ++row) {
        text += PQgetvalue(plan.get(), row, 0);
        text += "\n";
    }
    return text;
}

TEST_F(PgBackendTest, AlreadyImportedAndNextNumberAreIndexLookups) {
    // An ERP with some thousands of documents, its statistics taken, as the planner sees one
    // that has grown.
    ExecutePostgresScript(
        *db_,
        "INSERT INTO \"DO11_DOCTESTATA\" (\"DO11_DITTA_CG18\", \"DO11_NUMREG_CO99\", "
        "\"DO11_DOCUM_MG36\", \"DO11_SEZDOC\", \"DO11_ANNODOC\", \"DO11_NUMDOC\", \"DO11_GUID\") "
        "SELECT 1 + g % 3, g, 'OC' || g % 4, 'A', 2020 + g % 5, g, 'G-' || g "
        "FROM generate_series(1, 5000) AS g; "
        "INSERT INTO \"DO12_DOCTESTARIF\" (\"DO12_DITTA_CG18\", \"DO12_NUMREG_CO99\", "
        "\"DO12_FEIDDOC\", \"DO12_FEDATADOC\", \"DO12_FEIDSOGGETTO\") "
        "SELECT 1 + g % 3, g, 'ORD-' || g, timestamp '2024-01-01' + g * interval '1 hour', "
        "'UF' || g % 50 FROM generate_series(1, 5000) AS g; "
        "ANALYZE \"DO11_DOCTESTATA\"; ANALYZE \"DO12_DOCTESTARIF\"");
    // The questions decoding, the import and the document import ask, as they send them.
    const std::string sameOrder =
        "ISNULL(DO12_FEIDDOC,'')      = ISNULL(IE91_IDORD,'')      AND "
        "   ISNULL(DO12_FEDATADOC,'')    = ISNULL(IE91_ISSUEDATE,'')  AND "
        "   ISNULL(DO12_FEIDSOGGETTO,'') = ISNULL(IE91_ENDPOINTID,'') ";
    const std::string erpDocument = "INNER JOIN DO11_DOCTESTATA WITH (NOLOCK) "
                                    "ON DO11_DITTA_CG18  = DO12_DITTA_CG18 AND "
                                    "   DO11_NUMREG_CO99 = DO12_NUMREG_CO99 ";
    for (const std::string& lookup :
         {std::string("SELECT TOP 1 DO11_DOCUM_MG36, DO11_SEZDOC, DO11_NUMDOC, DO11_DATADOC "
                      "FROM IE91_NSOFILES WITH (NOLOCK) INNER JOIN DO12_DOCTESTARIF WITH "
                      "(NOLOCK) ON ")
              .append(sameOrder)
              .append(erpDocument)
              .append("WHERE IE91_DITTA_CG18 = 1 AND       IE91_ID         = 7"),
          std::string("SELECT DO11_GUID FROM IE91_NSOFILES WITH (NOLOCK) INNER JOIN "
                      "DO12_DOCTESTARIF WITH (NOLOCK) ON DO12_DITTA_CG18              = "
                      "IE91_DITTA_CG18  AND ")
              .append(sameOrder)
              .append(erpDocument)
              .append("WHERE IE91_ID = 7"),
          std::string("SELECT TOP 1 DO11_DOCUM_MG36, DO11_SEZDOC, DO11_NUMDOC, DO11_DATADOC FROM "
                      "IE93_NSOTESTATA INNER JOIN DO12_DOCTESTARIF ON DO12_DITTA_CG18 = 1 AND "
                      "ISNULL(DO12_FEIDDOC, '') = ISNULL(IE93_DO12_FEIDDOC, '') AND "
                      "ISNULL(DO12_FEDATADOC, '') = ISNULL(IE93_DO12_FEDATADOC, '') AND "
                      "ISNULL(DO12_FEIDSOGGETTO, '') = ISNULL(IE93_DO12_FEIDSOGGETTO, '') "
                      "INNER JOIN DO11_DOCTESTATA ON DO11_DITTA_CG18 = DO12_DITTA_CG18 AND "
                      "DO11_NUMREG_CO99 = DO12_NUMREG_CO99 WHERE IE93_ID_IE91 = 7")}) {
        const std::string plan = PlanOf(*db_, lookup);
        EXPECT_NE(plan.find("DO12_DOCTESTARIF_NSO_ORDER"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << plan;
    }
    const std::string number =
        PlanOf(*db_, "SELECT MAX(DO11_NUMDOC) FROM DO11_DOCTESTATA WHERE DO11_DITTA_CG18 = 1 AND "
                     "DO11_DOCUM_MG36 = 'OCL' AND DO11_SEZDOC = 'A' AND DO11_ANNODOC = 2024");
    EXPECT_NE(number.find("DO11_DOCTESTATA_NUMBER"), std::string::npos) << number;
}

TEST_F(PgBackendTest, SelectIntoMakesASessionTemporaryTable) {
    AddDocument("A");
    AddDocument("B");
    db_->Execute("SELECT IE91_ID, IE91_IDORD, GETDATE() AS SEEN INTO #WORK FROM IE91_NSOFILES");
    const auto rows = db_->Query("SELECT COUNT(DISTINCT SEEN) AS N, COUNT(*) AS C FROM #WORK");
    EXPECT_EQ(rows->Value("C").ToLong(), 2);
    EXPECT_EQ(rows->Value("N").ToLong(), 1); // one GETDATE() per statement
    const auto other = OpenPostgres(uri_);
    EXPECT_THROW((void)other->Query("SELECT * FROM #WORK"), DbError);
    db_->Execute("DROP TABLE #WORK");
}

TEST_F(PgBackendTest, TiedRowsOfAWorkingTableComeInRegisterOrderWhateverWasUpdated) {
    for (const char* id : {"A", "B", "C", "D", "E", "F"}) {
        AddDocument(id);
    }
    db_->Execute("SELECT IE91_ID, IE91_IDORD, 0 AS TIED, 0 AS DONE INTO #WORK FROM IE91_NSOFILES");
    // Updates move rows on the server's pages: unbroken ties would follow them.
    db_->Execute("UPDATE #WORK SET DONE = 1 WHERE IE91_IDORD IN ('A', 'C')");
    db_->Execute("UPDATE #WORK SET DONE = 2 WHERE IE91_IDORD = 'B'");
    std::string order;
    for (auto rows = db_->Query("SELECT * FROM #WORK ORDER BY TIED DESC"); !rows->Eof();
         rows->MoveNext()) {
        order += rows->Value("IE91_IDORD").Text();
    }
    EXPECT_EQ(order, "ABCDEF");
    db_->Execute("DROP TABLE #WORK");
}

TEST_F(PgBackendTest, WorkingRecordsetsFilterSortAndWriteBack) {
    AddDocument("B");
    AddDocument("a");
    AddDocument("C");
    auto rows = db_->OpenRecordset(
        "SELECT IE91_ID, IE91_IDORD, IE91_PROCESSATO FROM IE91_NSOFILES ORDER BY IE91_ID");
    rows->SetSort("IE91_IDORD DESC");
    EXPECT_EQ(rows->Value("IE91_IDORD").Text(), "C");
    rows->SetFilter("IE91_IDORD = 'A' OR IE91_IDORD = 'c'");
    EXPECT_EQ(rows->RecordCount(), 2);
    rows->SetValue("IE91_PROCESSATO", Variant(std::int16_t{1}));
    rows->Update();
    EXPECT_EQ(Count("IE91_PROCESSATO = 1 AND IE91_IDORD = 'C'"), 1);

    rows->AddNew();
    rows->SetValue("IE91_IDORD", Variant("D"));
    EXPECT_THROW(rows->Update(), DbError); // IE91_DITTA_CG18 is NOT NULL
    rows->CancelUpdate();
}

TEST_F(PgBackendTest, AnAdvisoryLockHoldsAcrossSessionsUntilItsHolderGoes) {
    {
        const AdvisoryLock first(uri_, 1, AdvisoryWork::Clerk, "nso import",
                                 std::chrono::milliseconds(0));
        // Two holders of one company's clerk's work: the second is refused.
        if (const auto busy = test::ThrownBy<DbError>([&] {
                const AdvisoryLock second(uri_, 1, AdvisoryWork::Clerk, "nso process",
                                          std::chrono::milliseconds(100));
            })) {
            EXPECT_EQ(busy->Condition(), DatabaseCondition::Busy);
            EXPECT_NE(std::string(busy->what()).find("nso import"), std::string::npos);
        }
        // Another company, another kind of work: not kept apart.
        const AdvisoryLock other(uri_, 2, AdvisoryWork::Clerk, "nso process",
                                 std::chrono::milliseconds(0));
        const AdvisoryLock fetch(uri_, 1, AdvisoryWork::Retrieval, "nso fetch",
                                 std::chrono::milliseconds(0));
    }
    const AdvisoryLock again(uri_, 1, AdvisoryWork::Clerk, "nso process",
                             std::chrono::milliseconds(0));
    EXPECT_EQ(AdvisoryLock::Holder(uri_, 1, AdvisoryWork::Clerk).substr(0, 11), "nso process");
}

// A holder that ends in order gives the lock back before its session closes, so that the next
// command, started right after, takes it at once: the server ends a closed session in the
// background, and its locks with it.
TEST_F(PgBackendTest, ALockGivenBackIsFreeForTheNextCommandAtOnce) {
    const auto probe = PgConnection::Open(uri_); // asks as soon as the holder is gone
    const std::string held =
        "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND objid = 1 "
        "AND objsubid = 2 AND database = (SELECT oid FROM pg_database WHERE datname = "
        "current_database())";
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        {
            const AdvisoryLock first(uri_, 1, AdvisoryWork::Clerk, "nso import",
                                     std::chrono::milliseconds(0));
            ASSERT_STREQ(PQgetvalue(probe->ExecuteNative(held).get(), 0, 0), "1");
        }
        EXPECT_STREQ(PQgetvalue(probe->ExecuteNative(held).get(), 0, 0), "0") << "round " << round;
    }
}

// ---- without a server ----------------------------------------------------------------------

class NoTables final : public SchemaLookup {
  public:
    std::optional<std::vector<ColumnDecl>> TableColumns(std::string_view) override {
        return std::nullopt;
    }
};

TEST(PgDialect, WritesPostgresSql) {
    NoTables schema;
    const Translation top = TranslateTsql("SELECT TOP 1 ISNULL(a.Col, 'x') AS v FROM #Work a",
                                          schema, SqlDialect::Postgres);
    EXPECT_EQ(top.sql, "SELECT COALESCE(\"A\".\"COL\", 'x') AS \"V\" FROM pg_temp.\"#WORK\" AS "
                       "\"A\" LIMIT 1");
    const Translation sqlite = TranslateTsql("SELECT TOP 1 ISNULL(a.Col, 'x') AS v FROM #Work a",
                                             schema, SqlDialect::Sqlite);
    EXPECT_NE(sqlite.sql.find("IFNULL"), std::string::npos);
}

TEST(PgDialect, SchemaScriptsAreConverted) {
    const std::string ddl =
        PostgresDdl("CREATE TABLE T1 (\n"
                    "    T1_ID INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                    "    T1_Name nvarchar(20) COLLATE NOCASE NOT NULL,\n"
                    "    T1_Amount decimal(19,6) NULL -- money\n"
                    ");\n"
                    "-- kvad: sqlite only\n"
                    "DELETE FROM sqlite_sequence;\n"
                    "-- kvad: end\n"
                    "-- kvad: postgres only\n"
                    "-- ANALYZE T1;\n"
                    "-- kvad: end\n"
                    "CREATE INDEX T1_N ON T1 (IFNULL(T1_Name, '') COLLATE NOCASE);\n");
    EXPECT_NE(ddl.find("\"T1_ID\" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"),
              std::string::npos)
        << ddl;
    EXPECT_NE(ddl.find("\"T1_NAME\" varchar(20) COLLATE nocase NOT NULL"), std::string::npos)
        << ddl;
    EXPECT_NE(ddl.find("\"T1_AMOUNT\" numeric(19, 6)"), std::string::npos) << ddl;
    EXPECT_NE(ddl.find("IS 'T1_Name nvarchar(20)'"), std::string::npos) << ddl;
    EXPECT_EQ(ddl.find("sqlite_sequence"), std::string::npos) << ddl;
    EXPECT_NE(ddl.find(" ANALYZE T1;"), std::string::npos) << ddl;
    EXPECT_NE(ddl.find("(COALESCE(\"T1_NAME\", ''));"), std::string::npos) << ddl;
}

TEST(PgDialect, PasswordsNeverShowInMessages) {
    EXPECT_EQ(RedactedUri("postgresql://nso:s3cret@db.example/kvad"),
              "postgresql://nso:***@db.example/kvad");
    EXPECT_EQ(RedactedUri("postgresql:///kvad?password=s3cret&host=/tmp"),
              "postgresql:///kvad?password=***&host=/tmp");
    EXPECT_TRUE(IsPostgresUri("postgres://x/y"));
    EXPECT_FALSE(IsPostgresUri("nso.db"));
}

} // namespace
} // namespace kvad::db
