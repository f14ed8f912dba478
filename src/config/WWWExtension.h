#pragma once
// The portal's request header sets, added to a header dictionary. Names are matched exactly as
// written ("x-identity-key", "x-api-key").
//   signed-in requests:   setAuthorizationHeader -> Authorization, Accept, x-identity-key
//   the sign-in form:     setApiHeader           -> Accept, x-identity-key
//   company-level calls:  setCompanyKeyHeader    -> x-api-key only
#include <map>
#include <string>
#include <string_view>

namespace Ardentix {

using HeaderDictionary = std::map<std::string, std::string>;

class WWWExtension {
public:
    // "Authorization" = "Bearer " + token (replacing an existing entry), then setApiHeader.
    static void setAuthorizationHeader(HeaderDictionary& dict, std::string_view accessToken);
    // Any record with an `access_token` member (the session's Authentication).
    template <class Record>
        requires requires(const Record& a) { std::string_view(a.access_token); }
    static void setAuthorizationHeader(HeaderDictionary& dict, const Record& authentication) {
        setAuthorizationHeader(dict, std::string_view(authentication.access_token));
    }
    // "Accept" = "application/json" unless present, then setApplicationKeyHeader.
    static void setApiHeader(HeaderDictionary& dict);
    // "x-identity-key" = Config::appIdentityKey() unless present.
    static void setApplicationKeyHeader(HeaderDictionary& dict);
    // "x-api-key" = Config::company_key() unless present; nothing else.
    static void setCompanyKeyHeader(HeaderDictionary& dict);
};

}  // namespace Ardentix
