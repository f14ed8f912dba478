// Waiting on the portal: a portal that takes the connection and never answers, and the busy
// screen's Cancel while signing in or checking a restored sign-in.
#include "SessionFixture.h"

#include "platform/http/Http.h"

using Engine::Http::ScriptedReply;
using namespace SessionTests;

namespace {

const std::string kAuthorize = kApi + "authorize";

class SignInWait : public SessionFixture {
protected:
    Engine::Http::ScriptedTransport http;

    SignInWait() {
        buildScene();
        frames(1);
    }
    void pressSignIn() {
        email->setText("demo@x.test");
        password->setText("secret");
        saas->signIn();
    }
    void seconds(double s) {
        for (double t = 0; t < s; t += 0.5) world->step(0.5);
    }
};

TEST_F(SignInWait, APortalThatNeverAnswersEndsTheWaitAfterSixtySeconds) {
    http.on("POST", kAuthorize, ScriptedReply::noAnswer());
    pressSignIn();
    seconds(59);
    EXPECT_TRUE(visible(busy));
    EXPECT_EQ(http.active(), 1u);
    seconds(2);
    EXPECT_FALSE(visible(busy));
    EXPECT_TRUE(errorShown());
    EXPECT_EQ(errorText->text(), "The server at https://portal.test did not answer within 60 seconds.");
    EXPECT_EQ(http.active(), 0u);
    EXPECT_FALSE(LoginCache::isCached());
}

TEST_F(SignInWait, CancelEndsTheSignInAndALateAnswerChangesNothing) {
    http.on("POST", kAuthorize, ScriptedReply::ok(R"({"status":200,"message":"OK","data":"tok"})").after(40));
    pressSignIn();
    frames(3);
    ASSERT_TRUE(visible(busy));
    ASSERT_TRUE(saas->waitingForSession());
    EXPECT_TRUE(saas->cancelSessionWait());
    EXPECT_FALSE(visible(busy));
    EXPECT_FALSE(errorShown());
    EXPECT_TRUE(visible(saas->loginCanvas.get()));
    EXPECT_EQ(http.active(), 0u);  // the request was aborted
    frames(60);
    EXPECT_FALSE(LoginCache::isCached());
    EXPECT_EQ(http.count(kApi + "user"), 0u);
    EXPECT_TRUE(panels.empty());
    // Nothing is waited for any more: Cancel belongs to whatever else the busy screen shows.
    EXPECT_FALSE(saas->cancelSessionWait());
}

TEST_F(SignInWait, CancelWhileARestoredSignInIsCheckedForgetsIt) {
    restartWorld();
    http.on("GET", kAuthorize, ScriptedReply::noAnswer());
    const std::string token = "cached-token";
    ASSERT_TRUE(LoginCache::write(std::span(reinterpret_cast<const std::uint8_t*>(token.data()), token.size())));
    buildScene();
    frames(3);
    ASSERT_TRUE(visible(busy));
    EXPECT_TRUE(saas->cancelSessionWait());
    EXPECT_FALSE(visible(busy));
    EXPECT_EQ(http.active(), 0u);
    EXPECT_FALSE(LoginCache::isCached());  // the next start asks for the sign-in too
}

}  // namespace
