// count-with-parallel's reading of the words it hands to GNU parallel, a
// row a case: whether jobs run on other machines, in every form of the
// sshlogin options; which of the ssh command, its delay and the retries
// the user chose himself; and the words of the one job on this machine,
// every sshlogin option gone with its value and the rest kept in order.
// The hosts and their slots are GNU parallel's to read: only the options
// are named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_options.h"
#include "test_support.h"

namespace {

struct WordsCase {
    const char* name;
    std::vector<std::string> words;
    const char* flags;  // "REMOTE OWN_SSH OWN_DELAY OWN_RETRIES"
    std::vector<std::string> here;
};
SUDOKU_TEST_CASE_NAME(WordsCase)

class ParallelWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(ParallelWords, SayWhereTheJobsRunAndWhatTheUserChose) {
    const sudoku::results::ParallelWords read =
        sudoku::results::read_parallel_words(GetParam().words);
    const std::string flags =
        std::to_string(int{read.remote}) + " " + std::to_string(int{read.own_ssh}) + " " +
        std::to_string(int{read.own_delay}) + " " + std::to_string(int{read.own_retries});
    EXPECT_EQ(flags, GetParam().flags);
    EXPECT_EQ(read.here, GetParam().here);
}

INSTANTIATE_TEST_SUITE_P(
    Words, ParallelWords,
    ::testing::Values(
        WordsCase{"NoSshloginIsThisMachine", {"-j", "3", "--bar"}, "0 0 0 0", {"-j", "3", "--bar"}},
        WordsCase{"DashSAndItsValue", {"-S", "4/host1", "--bar"}, "1 0 0 0", {"--bar"}},
        WordsCase{"DashSJoined", {"-S3/host1"}, "1 0 0 0", {}},
        WordsCase{
            "ASshloginList", {"--sshlogin", "4/host1,2/host2", "-j", "2"}, "1 0 0 0", {"-j", "2"}},
        WordsCase{"SshloginWithEquals", {"--sshlogin=3/host1", "--tag"}, "1 0 0 0", {"--tag"}},
        WordsCase{"LoginFiles",
                  {"--slf", "logins", "--tag", "--sshloginfile=logins", "--sshloginfile", "more"},
                  "1 0 0 0",
                  {"--tag"}},
        WordsCase{"TheUsersOwnSshDelayAndRetries",
                  {"-S", "2/host1", "--ssh", "ssh -p 2222", "--sshdelay", "0.5", "--retries", "2"},
                  "1 1 1 1",
                  {"--ssh", "ssh -p 2222", "--sshdelay", "0.5", "--retries", "2"}},
        WordsCase{"TheirEqualsForms",
                  {"-S", "2/host1", "--ssh=ssh", "--sshdelay=1", "--retries=1"},
                  "1 1 1 1",
                  {"--ssh=ssh", "--sshdelay=1", "--retries=1"}},
        WordsCase{"ASimilarOptionIsNotOne",
                  {"--sshloginfiles", "--retriesx"},
                  "0 0 0 0",
                  {"--sshloginfiles", "--retriesx"}}),
    sudoku_test::case_name);

}  // namespace
