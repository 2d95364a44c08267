#include "platform/url_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/url_reference.h"

namespace wayfetch::platform {
namespace {

struct Case {
  std::string_view base;
  std::string_view reference;
  std::string_view expected;  // empty: resolution fails
};

std::string resolved(std::string_view base, std::string_view reference) {
  std::string out = "stale";
  UrlStatus status = resolve_url(base, reference, out);
  if (!status.ok()) {
    EXPECT_TRUE(out.empty()) << base << " + " << reference;
    EXPECT_FALSE(status.message.empty());
    return "";
  }
  return out;
}

void check_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(resolved(c.base, c.reference), c.expected) << c.base << " + " << c.reference;
  }
}

// RFC 3986 section 5.4 against the base "http://a/b/c/d;p?q"; the results
// are written relative to "//a" so the same table checks both libcurl's
// resolution (http) and our own (file addresses with a host).
const std::vector<std::pair<std::string_view, std::string_view>> rfc_examples = {
    {"g", "//a/b/c/g"},
    {"./g", "//a/b/c/g"},
    {"g/", "//a/b/c/g/"},
    {"/g", "//a/g"},
    {"?y", "//a/b/c/d;p?y"},
    {"g?y", "//a/b/c/g?y"},
    {"#s", "//a/b/c/d;p?q#s"},
    {"g#s", "//a/b/c/g#s"},
    {"g?y#s", "//a/b/c/g?y#s"},
    {";x", "//a/b/c/;x"},
    {"g;x", "//a/b/c/g;x"},
    {"g;x?y#s", "//a/b/c/g;x?y#s"},
    {"", "//a/b/c/d;p?q"},
    {".", "//a/b/c/"},
    {"./", "//a/b/c/"},
    {"..", "//a/b/"},
    {"../", "//a/b/"},
    {"../g", "//a/b/g"},
    {"../..", "//a/"},
    {"../../", "//a/"},
    {"../../g", "//a/g"},
    // Abnormal examples.
    {"../../../g", "//a/g"},
    {"../../../../g", "//a/g"},
    {"/./g", "//a/g"},
    {"/../g", "//a/g"},
    {"g.", "//a/b/c/g."},
    {".g", "//a/b/c/.g"},
    {"g..", "//a/b/c/g.."},
    {"..g", "//a/b/c/..g"},
    {"./../g", "//a/b/g"},
    {"./g/.", "//a/b/c/g/"},
    {"g/./h", "//a/b/c/g/h"},
    {"g/../h", "//a/b/c/h"},
    {"g;x=1/./y", "//a/b/c/g;x=1/y"},
    {"g;x=1/../y", "//a/b/c/y"},
    {"g?y/./x", "//a/b/c/g?y/./x"},
    {"g?y/../x", "//a/b/c/g?y/../x"},
    {"g#s/./x", "//a/b/c/g#s/./x"},
    {"g#s/../x", "//a/b/c/g#s/../x"},
    // Another scheme without "//" is an opaque address, taken as it stands.
    {"g:h", "g:h"},
    {"//g", "//g/"},
};

TEST(UrlParserTest, ResolvesRfc3986ExamplesLikeBrowsers) {
  for (std::string_view scheme : {"http:", "file:"}) {
    std::string base = std::string(scheme) + "//a/b/c/d;p?q";
    for (const auto& [reference, expected] : rfc_examples) {
      std::string want = expected.starts_with("//") ? std::string(scheme) + std::string(expected)
                                                    : std::string(expected);
      EXPECT_EQ(resolved(base, reference), want) << base << " + " << reference;
    }
    // Browsers take a reference with the base's own scheme and no "//" as relative.
    std::string same_scheme = std::string(scheme) + "g";
    EXPECT_EQ(resolved(base, same_scheme), std::string(scheme) + "//a/b/c/g");
  }
}

TEST(UrlParserTest, WebAddresses) {
  check_all({
      // The base's file name is kept for empty and fragment-only references.
      {"http://h/dir/page.html", "", "http://h/dir/page.html"},
      {"http://h/dir/page.html#top", "#end", "http://h/dir/page.html#end"},
      {"http://h/dir/page.html?x=1", "?y=2", "http://h/dir/page.html?y=2"},
      {"http://h/dir/page.html", "other.html#a", "http://h/dir/other.html#a"},
      // Protocol-relative and absolute references with other schemes.
      {"https://h/dir/page.html", "//cdn.example/x.gif", "https://cdn.example/x.gif"},
      {"http://h/", "ftp://files.example/pub/a.zip", "ftp://files.example/pub/a.zip"},
      {"http://h/", "https://h:443/secure", "https://h/secure"},
      {"http://h/", "HTTP://Example.COM:8080/A", "http://example.com:8080/A"},
      {"http://h/", "http://User:Pw@Example.com/", "http://User:Pw@example.com/"},
      {"http://h/", "http://[::1]:81/x", "http://[::1]:81/x"},
      // Browser quirks: backslashes, any number of slashes, blanks.
      {"http://h/a/", "img\\b.gif", "http://h/a/img/b.gif"},
      {"http://h/a/", "\\\\other\\x", "http://other/x"},
      {"http://h/a/", "http:\\\\other\\x", "http://other/x"},
      {"http://h/a/", "https:other/x", "https://other/x"},
      {"http://h/a/", "http:///other/x", "http://other/x"},
      // Any run of slashes and backslashes comes before the host.
      {"http://h/a/", "///example.org/path", "http://example.org/path"},
      {"https://h/a/", "/\\/\\//example.org/../path", "https://example.org/path"},
      // User information is taken up to the last "@" and percent-encoded.
      {"http://h/", "https://@@@example", "https://%40%40@example/"},
      {"http://h/", "https://user:pass[\x7F@foo/bar", "https://user:pass%5B%7F@foo/bar"},
      {"http://h/", "http://::@c@d:2", "http://:%3A%40c@d:2/"},
      {"http://h/", "http://@example.org/", "http://example.org/"},
      {"http://h/a/", "  page\t one.html\r\n ", "http://h/a/page%20one.html"},
      {"http://h/a/", "q?a b&c='\"<>", "http://h/a/q?a%20b&c=%27%22%3C%3E"},
      {"http://h/a/", "caf\xE9.html", "http://h/a/caf%E9.html"},
      {"http://h/a/", "x%20y%zz", "http://h/a/x%20y%zz"},
      // A colon in a first segment that is no scheme keeps it a path.
      {"http://h/a/", "1x:y", "http://h/a/1x:y"},
      {"http://h/a/", "..a:b/c", "http://h/a/..a:b/c"},
      // Opaque addresses are taken as they stand.
      {"http://h/a/", "javascript:void(0)", "javascript:void(0)"},
      {"http://h/a/", "mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {"http://h/a/", "data:text/plain,a b", "data:text/plain,a b"},
      {"mailto:a@b", "", "mailto:a@b"},
      {"mailto:a@b", "#x", "mailto:a@b#x"},
      {"data:a b #f", "", "data:a b%20"},
      // Unknown hierarchical schemes.
      {"foo://h/a/b", "../c", "foo://h/c"},
      {"foo:///a/b", "c", "foo:///a/c"},
      {"foo:/a/b", "../../c", "foo:/c"},
      {"foo:/a/b", "..//c", "foo:/.//c"},
      {"", "foo:/.//c", "foo:/.//c"},
      // An empty base resolves only absolute references.
      {"", "http://h/x/../y", "http://h/y"},
      {"", "page.html", ""},
      {"", "", ""},
      {"page.html", "other.html", ""},
      // Failures.
      {"mailto:a@b", "x", ""},
      {"http://h/", "http://", ""},
      {"http://h/", "//", ""},
      {"http://h/", "///", ""},
      {"foo://h/a", "///x", ""},
      {"http://h/", "http://h:65536/", ""},
      {"http://h/", "http://bad host/", ""},
      {"http://h/", "http://%41b.example/", "http://ab.example/"},
      {"http://h/", "http://a%7Fb/", ""},
      {"", "http:/%7F", ""},
      {"http://h/", std::string_view("http://h\0x/", 11), ""},
      {"foo:/a", std::string_view("//h\0x/", 7), ""},
      {"file:///a", "//h\x01/", ""},
  });
}

TEST(UrlParserTest, FileAddresses) {
  check_all({
      {"file:///home/u/site/a.html", "b/c.html", "file:///home/u/site/b/c.html"},
      {"file:///home/u/site/a.html", "../img/x y.png", "file:///home/u/img/x%20y.png"},
      {"file:///home/u/site/a.html", "/etc/b.html", "file:///etc/b.html"},
      {"file:///home/u/site/a.html?q", "#f", "file:///home/u/site/a.html?q#f"},
      {"file:/home/u/a.html", "b.html", "file:///home/u/b.html"},
      {"FILE://LocalHost/home/u/a.html", "b.html", "file:///home/u/b.html"},
      {"file://Server/share/a.html", "b.html", "file://server/share/b.html"},
      {"file://server/share/a.html", "//other/x", "file://other/x"},
      // Windows paths keep their drive: ".." stops at it, "/" stays on it.
      {"file:///C:/dir/a.html", "../../../x.html", "file:///C:/x.html"},
      {"file:///C:/dir/a.html", "/y.html", "file:///C:/y.html"},
      {"file:///C:/dir/a.html", "sub\\b.html", "file:///C:/dir/sub/b.html"},
      {"file://C|/dir/a.html", "b.html", "file:///C:/dir/b.html"},
      {"file:///a/b.html", "../x|/../../y.html", "file:///x:/y.html"},
      {"", "file:C:\\dir\\a.html", "file:///C:/dir/a.html"},
      {"http://h/", "file:///tmp/a.html", "file:///tmp/a.html"},
      {"", "file:", "file:///"},
  });
}

TEST(UrlParserTest, CracksAddresses) {
  UrlComponents parts;
  ASSERT_TRUE(crack_url("http://user:pw@Example.com:8080/a/b.cgi?x=1&y=2#frag", parts).ok());
  EXPECT_EQ(parts.scheme, "http");
  EXPECT_EQ(parts.user, "user");
  EXPECT_EQ(parts.password, "pw");
  EXPECT_EQ(parts.host, "example.com");
  EXPECT_EQ(parts.port, 8080);
  EXPECT_EQ(parts.path, "/a/b.cgi");
  EXPECT_TRUE(parts.has_query);
  EXPECT_EQ(parts.query, "x=1&y=2");
  EXPECT_TRUE(parts.has_fragment);
  EXPECT_EQ(parts.fragment, "frag");

  ASSERT_TRUE(crack_url("https://h", parts).ok());
  EXPECT_EQ(parts.port, 443);
  EXPECT_EQ(parts.path, "/");
  EXPECT_FALSE(parts.has_query);
  EXPECT_TRUE(parts.user.empty());

  ASSERT_TRUE(crack_url("gopher://h/1", parts).ok());
  EXPECT_EQ(parts.port, 70);
  ASSERT_TRUE(crack_url("news://h/group", parts).ok());
  EXPECT_EQ(parts.port, 0);

  ASSERT_TRUE(crack_url("file://server/share/a.html?q", parts).ok());
  EXPECT_EQ(parts.scheme, "file");
  EXPECT_EQ(parts.host, "server");
  EXPECT_EQ(parts.path, "/share/a.html");
  EXPECT_EQ(parts.query, "q");
  ASSERT_TRUE(crack_url("file:///home/u/a.html", parts).ok());
  EXPECT_EQ(parts.host, "");
  EXPECT_EQ(parts.path, "/home/u/a.html");

  ASSERT_TRUE(crack_url("mailto:a@b.example", parts).ok());
  EXPECT_EQ(parts.scheme, "mailto");
  EXPECT_EQ(parts.path, "a@b.example");
  EXPECT_EQ(parts.host, "");

  EXPECT_EQ(crack_url("relative/page.html", parts).code, UrlError::no_base);
  EXPECT_EQ(parts.path, "");
  EXPECT_EQ(crack_url("http://h:99999/", parts).code, UrlError::rejected);
  EXPECT_EQ(crack_url("http:", parts).code, UrlError::no_host);
}

TEST(UrlReferenceTest, DotSegmentsAndDrives) {
  EXPECT_EQ(remove_dot_segments("/a/b/c/./../../g", false), "/a/g");
  EXPECT_EQ(remove_dot_segments("/a//..", false), "/a/");
  EXPECT_EQ(remove_dot_segments("/..", false), "/");
  EXPECT_EQ(remove_dot_segments("/C:/..", false), "/");
  EXPECT_EQ(remove_dot_segments("/C:/..", true), "/C:/");
  EXPECT_EQ(remove_dot_segments("/C:/a/../../b", true), "/C:/b");
}

}  // namespace
}  // namespace wayfetch::platform
