// The request to end, and the waits on descriptors that give way to it.
#include "host/posix/end_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace vq::host {
namespace {

// The request to end is state of the whole process, so it is cleared before and after each test;
// left standing, it would make the next test's waits give way.
class EndRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearEndRequest();
    ASSERT_EQ(pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0);
  }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
    ClearEndRequest();
  }
  // Fills the pipe until it takes nothing more.
  void FillPipe() {
    // The pipe is non-blocking, so once it is full write returns -1 and the loop stops; on a
    // blocking pipe it would hang here.
    const std::string block(4096, 'x');
    while (write(fds_[1], block.data(), block.size()) > 0) {
    }
  }
  int fds_[2] = {-1, -1};
};

TEST_F(EndRequestTest, AWaitOnAnIdleDescriptorGivesWayToTheRequest) {
  // The request stands before either wait begins, so a wait must notice it on entry and not only
  // when it arrives.
  RequestEnd();
  EXPECT_TRUE(EndRequested());
  EXPECT_FALSE(WaitForDescriptor(fds_[0], POLLIN));
  FillPipe();
  EXPECT_FALSE(WaitForDescriptor(fds_[1], POLLOUT));
  EXPECT_FALSE(WriteFully(fds_[1], "more"));
  EXPECT_EQ(errno, ECANCELED);
}

TEST_F(EndRequestTest, AReadyDescriptorIsServedEvenAfterTheRequest) {
  ASSERT_EQ(write(fds_[1], "k", 1), 1);
  RequestEnd();
  EXPECT_TRUE(WaitForDescriptor(fds_[0], POLLIN));
  EXPECT_TRUE(WriteFully(fds_[1], "room left"));
}

TEST_F(EndRequestTest, ForgettingTheRequestMakesWaitsWaitAgain) {
  RequestEnd();
  ClearEndRequest();
  EXPECT_FALSE(EndRequested());
  pollfd p{EndRequestDescriptor(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "the descriptor is quiet again";
}

TEST_F(EndRequestTest, SigtermAndSighupRequestTheEndWhileTheHandlersAreInstalled) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    struct sigaction before {};
    sigaction(sig, nullptr, &before);
    {
      // Inside this scope raise runs the installed handler before it returns; under the default
      // action SIGTERM or SIGHUP would kill the test program.
      EndSignals signals;
      EXPECT_FALSE(EndRequested());
      raise(sig);
      EXPECT_TRUE(EndRequested()) << sig;
      pollfd p{EndRequestDescriptor(), POLLIN, 0};
      EXPECT_EQ(poll(&p, 1, 0), 1);
    }
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before.sa_handler) << "the handler found is back";
    ClearEndRequest();
  }
}

}  // namespace
}  // namespace vq::host
