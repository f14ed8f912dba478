// Repeated wrong passwords in the app: the stand-in slows them down and the sign-in screen shows
// its answer, which says how long to wait.
#include "AppFlowFixture.h"

namespace {

class SignInThrottle : public AppFlow::AppFlowTest {};

TEST_F(SignInThrottle, TheSignInScreenShowsThePortalsWaitMessage) {
    // An account of its own: the lock must not reach the other tests of this binary.
    const auto accounts = AppFlow::readJson(portal().content() + "/accounts.json");
    ASSERT_GE(accounts.size(), 2u);
    const std::string email = accounts.back()["email"];
    const std::string password = accounts.back()["password"];

    startApp();
    ASSERT_TRUE(stepUntil([&] { return showing(Ardentix::App::SignInPanel); }, 10)) << logText();
    Ardentix::SaaS* saas = Ardentix::SaaS::instance();
    auto attempt = [&](const std::string& pass) {
        saas->setErrorText("");
        EXPECT_EQ(typeInto("LoginCanvas/EmailField", email), "");
        EXPECT_EQ(typeInto("LoginCanvas/PasswordField", pass), "");
        EXPECT_EQ(tap("SignInButton"), "");
        EXPECT_TRUE(stepUntil([&] { return !saas->errorMessage().empty() || showing(Ardentix::App::CataloguePanel); }, 30));
        return saas->errorMessage();
    };
    const Ardentix::Portal::SignInLimits limits;
    for (int i = 0; i < limits.perAccount; ++i) EXPECT_EQ(attempt("wrong password"), "Invalid email address or password.");
    const std::string waitMessage = attempt(password);
    EXPECT_EQ(waitMessage.rfind("Too many failed sign-ins. Try again in ", 0), 0u) << waitMessage;
    EXPECT_TRUE(saas->errorText->sceneObject().activeInHierarchy());
    EXPECT_TRUE(showing(Ardentix::App::SignInPanel));
}

}  // namespace
