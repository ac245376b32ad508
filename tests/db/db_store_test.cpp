// The database layer against a real PostgreSQL server of the test's own: schema, jobs,
// allocation by concurrent stations, resumption, each UID once, time-outs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "app/db/job_store.h"
#include "app/db/schema.h"
#include "app/db/station_allocator.h"
#include "tests/db/pg_server.h"

namespace tagforge::db {
namespace {

using test::SharedServer;

class DbStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        conninfo = SharedServer().CreateDatabase("store" + std::to_string(++counter));
        session = std::make_unique<PgSession>(conninfo);
        ASSERT_FALSE(InitSchema(*session));
    }

    DbJob MakeJob(const std::string& name, uint64_t first, uint64_t last) {
        DbJob job;
        job.name = name;
        job.format = kFormatDecimalAscii;
        job.byteCount = 8;
        job.first = first;
        job.last = last;
        EXPECT_FALSE(CreateJob(*session, job));
        return job;
    }

    std::string conninfo;
    std::unique_ptr<PgSession> session;
};

TEST_F(DbStoreTest, SchemaIsCreatedOnceAndUpgradesAreIdempotent) {
    EXPECT_EQ(SchemaVersion(*session).version, CurrentSchemaVersion());
    EXPECT_FALSE(InitSchema(*session));
    EXPECT_FALSE(RequireCurrentSchema(*session));
    const PgSession::Outcome rows = session->Exec("SELECT count(*) FROM vesmor_schema");
    EXPECT_EQ(rows.rows.Text(0, 0), "1");
    // A database a newer program has upgraded is left alone.
    session->Exec("UPDATE vesmor_schema SET version = version + 1");
    const std::optional<DbError> newer = InitSchema(*session);
    ASSERT_TRUE(newer);
    EXPECT_NE(newer->text.find("neuer als dieses Programm"), std::string::npos);
    EXPECT_TRUE(RequireCurrentSchema(*session));
}

TEST_F(DbStoreTest, AnEmptyDatabaseAsksForInit) {
    const std::string other = SharedServer().CreateDatabase("store_empty");
    PgSession fresh(other);
    ASSERT_FALSE(fresh.Open());
    const std::optional<DbError> error = RequireCurrentSchema(fresh);
    ASSERT_TRUE(error);
    EXPECT_NE(error->text.find("vesmor db init"), std::string::npos);
}

TEST_F(DbStoreTest, JobsAreCheckedNamedOnceAndListed) {
    DbJob job = MakeJob("Lot A", 1, 100);
    EXPECT_GT(job.id, 0);
    DbJob again = job;
    const std::optional<DbError> taken = CreateJob(*session, again);
    ASSERT_TRUE(taken);
    EXPECT_NE(taken->text.find("gibt es bereits"), std::string::npos);
    DbJob tooLong;
    tooLong.name = "too long";
    tooLong.format = kFormatDecimalAscii;
    tooLong.byteCount = 3;
    tooLong.first = 1;
    tooLong.last = 1000;  // four digits in three bytes
    EXPECT_TRUE(CreateJob(*session, tooLong));
    DbJob backwards = tooLong;
    backwards.name = "backwards";
    backwards.first = 9;
    backwards.last = 1;
    EXPECT_TRUE(CreateJob(*session, backwards));
    std::optional<DbError> error;
    const std::vector<DbJob> jobs = ListJobs(*session, error);
    ASSERT_FALSE(error);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, "Lot A");
    EXPECT_EQ(jobs[0].next, 1u);
}

TEST_F(DbStoreTest, ValueTextsFollowTheFormatZerosAndAffix) {
    DbJob job;
    job.format = kFormatHexAscii;
    job.byteCount = 8;
    EXPECT_EQ(ValueText(job, 0xab), "AB");
    job.zeros = true;
    EXPECT_EQ(ValueText(job, 0xab), "000000AB");
    job.prefix = "S-";
    EXPECT_EQ(ValueText(job, 0xab), "S-0000AB");
    job.format = kFormatDecimalBinary;
    EXPECT_EQ(ValueText(job, 42), "S-42");  // binary formats are padded by their bytes
    EXPECT_EQ(ParseValue(kFormatHexBinary, "ff"), 255u);
    EXPECT_EQ(ParseValue(kFormatDecimalAscii, "ff"), std::nullopt);
    EXPECT_EQ(ParseValue(kFormatDecimalAscii, ""), std::nullopt);
    EXPECT_EQ(ParseValue(kFormatDecimalAscii, "18446744073709551616"), std::nullopt);
}

TEST_F(DbStoreTest, ConcurrentStationsNeverShareAValueAndSkipNone) {
    const DbJob job = MakeJob("shared", 1000, 1000 + 16 * 25 - 1);
    std::vector<std::thread> stations;
    std::vector<std::vector<uint64_t>> got(16);
    for (int s = 0; s < 16; ++s) {
        stations.emplace_back([&, s] {
            PgSession own(conninfo);
            StationAllocator station(own, job, "S" + std::to_string(s));
            Allocation a = station.Resume();
            for (int n = 0; a.kind == Allocation::Kind::kValue; ++n) {
                got[s].push_back(a.value);
                char uid[32];
                std::snprintf(uid, sizeof uid, "E0040100%02X%06X", s, n);
                if (station.ForTransponder(uid, "test").kind != Allocation::Kind::kValue) {
                    break;
                }
                a = station.Written();
            }
        });
    }
    for (std::thread& t : stations) {
        t.join();
    }
    std::vector<uint64_t> all;
    for (const auto& values : got) {
        all.insert(all.end(), values.begin(), values.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), 400u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], 1000 + i);
    }
    std::optional<DbError> error;
    const std::vector<WriteRow> rows = ReportRows(*session, job.id, error);
    ASSERT_EQ(rows.size(), 400u);
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(),
                            [](const WriteRow& r) { return r.state == "written"; }));
}

TEST_F(DbStoreTest, AStationTakesBackItsOpenReservationAndMarksAnInterruptedWriteFailed) {
    const DbJob job = MakeJob("resume", 1, 10);
    {
        StationAllocator station(*session, job, "A");
        ASSERT_EQ(station.Resume().value, 1u);
    }  // ended while waiting for a transponder
    {
        StationAllocator station(*session, job, "A");
        EXPECT_EQ(station.Resume().value, 1u);
        ASSERT_EQ(station.ForTransponder("E004010000000001", "t").value, 1u);
    }  // ended in the middle of a write
    StationAllocator other(*session, job, "B");
    EXPECT_EQ(other.Resume().value, 2u);  // another station's reservation is not taken
    StationAllocator station(*session, job, "A");
    EXPECT_EQ(station.Resume().value, 3u);
    std::optional<DbError> error;
    const std::vector<WriteRow> rows = ReportRows(*session, job.id, error);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].state, "failed");
    EXPECT_NE(rows[0].error.find("E004010000000001"), std::string::npos);
    // A failed write keeps the value for the next transponder, without its UID.
    ASSERT_EQ(station.ForTransponder("E004010000000002", "t").value, 3u);
    EXPECT_FALSE(station.Failed("Fehler beim Schreiben"));
    EXPECT_EQ(station.ForTransponder("E004010000000003", "t").value, 3u);
    EXPECT_EQ(station.Written().value, 4u);
}

TEST_F(DbStoreTest, AUidIsWrittenOncePerJobAndAVoidedValueIsKept) {
    const DbJob job = MakeJob("once", 1, 10);
    StationAllocator a(*session, job, "A");
    StationAllocator b(*session, job, "B");
    a.Resume();
    b.Resume();
    ASSERT_EQ(a.ForTransponder("E004010000000042", "t").kind, Allocation::Kind::kValue);
    a.Written();
    const Allocation again = b.ForTransponder("E004010000000042", "t");
    EXPECT_EQ(again.kind, Allocation::Kind::kAlreadyWritten);
    EXPECT_EQ(again.value, 1u);
    EXPECT_EQ(again.station, "A");
    // The index holds even if a station skipped the look-up.
    const PgSession::Outcome twice = session->Exec(
        "UPDATE vesmor_writes SET uid = 'E004010000000042', state = 'written' "
        "WHERE job_id = $1 AND value = 2",
        {std::to_string(job.id)});
    ASSERT_TRUE(twice.error);
    EXPECT_EQ(twice.error->sqlState, kUniqueViolation);
    EXPECT_FALSE(VoidValue(*session, job.id, 1, "Etikett beschädigt"));
    EXPECT_TRUE(VoidValue(*session, job.id, 1, "twice"));  // only a written value
    EXPECT_TRUE(VoidValue(*session, job.id, 2, "reserved"));
}

TEST_F(DbStoreTest, TheRangeEndsCleanly) {
    const DbJob job = MakeJob("short", 5, 6);
    StationAllocator station(*session, job, "A");
    EXPECT_EQ(station.Resume().value, 5u);
    station.ForTransponder("E004010000000001", "t");
    EXPECT_EQ(station.Written().value, 6u);
    station.ForTransponder("E004010000000002", "t");
    EXPECT_EQ(station.Written().kind, Allocation::Kind::kExhausted);
    EXPECT_EQ(station.ForTransponder("E004010000000003", "t").kind, Allocation::Kind::kExhausted);
    const JobResult after = FindJob(*session, "short");
    EXPECT_EQ(after.job->next, 7u);
    EXPECT_EQ(after.job->written, 2);
}

TEST_F(DbStoreTest, WaitsAreBoundedAndNameTheServer) {
    SessionLimits quick{std::chrono::milliseconds(1000), std::chrono::milliseconds(300)};
    PgSession slow(conninfo, quick);
    ASSERT_FALSE(slow.Open());
    const auto start = std::chrono::steady_clock::now();
    const PgSession::Outcome o = slow.Exec("SELECT pg_sleep(10)");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    ASSERT_TRUE(o.error);
    EXPECT_NE(o.error->text.find(SharedServer().Dir()), std::string::npos) << o.error->text;
    // Nobody listens on this socket directory.
    PgSession nowhere("host=/nonexistent-vesmor user=postgres", quick);
    const std::optional<DbError> refused = nowhere.Open();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->connectionLost);
    EXPECT_NE(refused->text.find("/nonexistent-vesmor"), std::string::npos) << refused->text;
}

TEST(DbConninfo, APasswordIsRefusedAndOtherTextsPass) {
    EXPECT_TRUE(RefuseConninfo("host=/tmp password=secret"));
    EXPECT_TRUE(RefuseConninfo("postgresql://u:secret@localhost/db"));
    EXPECT_FALSE(RefuseConninfo("postgresql://u@localhost/db?sslmode=verify-full"));
    EXPECT_FALSE(RefuseConninfo("host=/tmp dbname=x"));
    EXPECT_FALSE(RefuseConninfo("vesmor"));
    EXPECT_FALSE(RefuseConninfo(""));
    EXPECT_TRUE(RefuseConninfo("host='unterminated"));
}

}  // namespace
}  // namespace tagforge::db
