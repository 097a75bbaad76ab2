// The built nso on a server database (KVAD_PG_URI; skipped without it): `nso init --demo` on an
// empty database creates the schema; two commands at once keep to the company's one-writer rule
// through the server's advisory locks, so that nothing is registered or imported twice; a
// password given on the command line is refused.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kvad_nso/recordset.h"
#include "postgres/pg_database.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

namespace kvad::db {
namespace {

// Runs a shell command; returns what it printed (stdout and stderr) and sets `status`.
std::string Shell(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
    char buffer[4096];
    std::size_t n = 0;
    while (pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    const int raw = pipe == nullptr ? -1 : pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

class NsoOnServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* server = std::getenv("KVAD_PG_URI");
        if (server == nullptr) {
            GTEST_SKIP() << "KVAD_PG_URI is not set (run under scripts/pg_cluster.sh)";
        }
        static std::atomic<int> counter{0};
        name_ = "kvad_nso" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        admin_ = OpenPostgres(server);
        ExecutePostgresScript(*admin_, "CREATE DATABASE " + name_);
        const std::string uri(server);
        const std::size_t slash = uri.find('/', uri.find("://") + 3);
        const std::size_t query = uri.find('?', slash);
        uri_ = uri.substr(0, slash + 1) + name_ +
               (query == std::string::npos ? "" : uri.substr(query));
        test::CopyReceived(std::filesystem::path(KVAD_SOURCE_DIR) / "examples", folder_.Path());
        test::CopyReceived(std::filesystem::path(KVAD_SOURCE_DIR) / "examples", fileFolder_.Path());
    }
    void TearDown() override {
        if (admin_) {
            ExecutePostgresScript(*admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        }
    }

    // `nso ARGUMENTS` in the example folder on the server database.
    std::string Nso(const std::string& arguments) const {
        return "cd '" + folder_.Path().string() + "' && '" KVAD_NSO_BINARY "' --db '" + uri_ +
               "' --inbox inbox --cache-dir cache " + arguments;
    }
    // `nso ARGUMENTS` on the embedded database nso.db, in a folder of its own with the examples.
    std::string OnFile(const std::string& arguments, int& status) const {
        return Shell("cd '" + fileFolder_.Path().string() +
                         "' && '" KVAD_NSO_BINARY "' --db nso.db --inbox inbox --cache-dir cache " +
                         arguments,
                     status);
    }
    std::string Run(const std::string& arguments, int& status) const {
        return Shell(Nso(arguments), status);
    }
    // Two commands started together: the second waits for the first's company lock; neither
    // meets an unexpected error (an import may still fail a chain that verification failed).
    void Together(const std::string& first, const std::string& second) const {
        int status = -1;
        const std::string out = folder_.Path().string() + "/together";
        const std::string both = "(" + Nso(first) + " >" + out + "1 2>&1; echo $? >>" + out +
                                 "1) & (" + Nso(second) + " >" + out + "2 2>&1; echo $? >>" + out +
                                 "2) & wait; cat " + out + "1 " + out + "2";
        const std::string printed = Shell(both, status);
        EXPECT_EQ(printed.find("unexpected error"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("is running"), std::string::npos) << printed;
    }
    long Count(const std::string& from) const {
        auto db = OpenPostgres(uri_);
        return db->Query("SELECT COUNT(*) AS N FROM " + from)->Value("N").ToLong();
    }

    test::TempDir folder_{"pgnso"};
    test::TempDir fileFolder_{"pgnsofile"};
    std::string name_;
    std::string uri_;
    std::shared_ptr<Connection> admin_;
};

TEST_F(NsoOnServerTest, InitOnAnEmptyDatabaseThenCommandsAtOnceNeitherLoseNorDouble) {
    int status = -1;
    const std::string init = Run("init --demo", status);
    ASSERT_EQ(status, 0) << init;
    EXPECT_NE(init.find("created schema version"), std::string::npos) << init;

    // Two fetches at once: each example document registered once.
    Together("fetch", "fetch");
    EXPECT_EQ(Count("IE91_NSOFILES"), 6);

    const std::string processed = Run("process --all", status);
    ASSERT_EQ(status, 0) << processed;
    // Two imports and a fetch at once: the ERP orders of the examples, once each.
    Together("import --all", "import --all --wait 30");
    Together("fetch", "import --all --wait 30");
    EXPECT_EQ(Count("IE91_NSOFILES"), 6);
    EXPECT_EQ(Count("DO11_DOCTESTATA"), 4);
    EXPECT_EQ(Count("IE91_NSOFILES WHERE IE91_GUID_DO11 IS NOT NULL"), 4);
}

TEST_F(NsoOnServerTest, ACommandFindingTheCompanyLockTakenNamesItsHolder) {
    int status = -1;
    ASSERT_EQ((Run("init --demo", status), status), 0);
    // The server lets the lock of `init` go when it sees its session end, which on a loaded
    // machine can come after the process has: the test's own taking may wait for that.
    const AdvisoryLock held(uri_, 1, AdvisoryWork::Clerk, "nso import", std::chrono::seconds(5));
    const std::string refused = Run("import --all --wait 0", status);
    EXPECT_EQ(status, 1);
    // Worded as a lock file's holder is: what runs, since when, which process.
    EXPECT_EQ(refused.rfind("nso: another nso import of company 1 is running (since ", 0), 0U)
        << refused;
    EXPECT_NE(refused.find(", process " + std::to_string(::getpid()) +
                           "): wait for it, or give --wait SECONDS\n"),
              std::string::npos)
        << refused;
}

// Moving up: the embedded demo database copied to the server gives the same ERP orders, whether
// copied after `nso run` or before it (then `nso run` on each); a second copy is refused.
TEST_F(NsoOnServerTest, TheDemoDatabaseCopiedToTheServerGivesTheSameOrders) {
    int status = -1;
    ASSERT_EQ((OnFile("init --demo", status), status), 0);
    const std::string copied = OnFile("db copy --to '" + uri_ + "'", status);
    ASSERT_EQ(status, 0) << copied;
    EXPECT_NE(copied.find("row counts and checksums equal the source's"), std::string::npos)
        << copied;
    const std::string onFile = (OnFile("run", status), OnFile("orders --lines", status));
    const std::string onServer = (Run("run", status), Run("orders --lines", status));
    EXPECT_NE(onFile.find("4 ERP order(s)"), std::string::npos) << onFile;
    EXPECT_EQ(onServer, onFile);

    // The file after its run, into a database that already holds the copy: refused, untouched.
    const std::string refused = OnFile("db copy --to '" + uri_ + "'", status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(refused.find("is not empty"), std::string::npos) << refused;
    EXPECT_EQ(Count("DO11_DOCTESTATA"), 4);

    // The file after its run, into a new database: ids and sequences kept, so the same orders
    // and a new document registered after the copy's last.
    ExecutePostgresScript(*admin_, "DROP DATABASE " + name_ + " WITH (FORCE)");
    ExecutePostgresScript(*admin_, "CREATE DATABASE " + name_);
    ASSERT_EQ((OnFile("db copy --to '" + uri_ + "'", status), status), 0);
    EXPECT_EQ(Run("orders --lines", status), onFile);
    auto db = OpenPostgres(uri_);
    const long last = db->Query("SELECT MAX(IE91_ID) AS N FROM IE91_NSOFILES")->Value("N").ToLong();
    db->Execute("INSERT INTO IE91_NSOFILES (IE91_DITTA_CG18) VALUES (1)");
    EXPECT_EQ(db->Query("SELECT MAX(IE91_ID) AS N FROM IE91_NSOFILES")->Value("N").ToLong(),
              last + 1);
}

TEST(NsoServerUri, APasswordOnTheCommandLineIsRefused) {
    int status = -1;
    const std::string refused =
        Shell("'" KVAD_NSO_BINARY "' --db 'postgresql://clerk:s3cret@localhost/nso' list", status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(refused.find("a password does not go on the command line"), std::string::npos)
        << refused;
    EXPECT_EQ(refused.find("s3cret"), std::string::npos);
}

} // namespace
} // namespace kvad::db
