#include "web/url.h"

#include <gtest/gtest.h>

#include <string>

namespace wayfetch {
namespace {

String utf16(std::u16string_view units) {
  String text;
  text.set_text(std::string_view(reinterpret_cast<const char*>(units.data()), units.size() * 2),
                TextEncoding::Unicode, 1200);
  return text;
}

std::string resolved(const String& base, const String& address) {
  String out("stale");
  if (!resolve(base, address, out)) {
    EXPECT_TRUE(out.empty());
    return "<failed>";
  }
  EXPECT_EQ(out.encoding(), TextEncoding::SingleByte);
  return std::string(out.window_bytes());
}

TEST(UrlTest, ResolveAppliesTheProgramsRules) {
  struct {
    const char* base;
    const char* address;
    const char* expected;
  } cases[] = {
      // The "#" part is cut, and only the file name changes.
      {"http://news.example/daily/index.html", "story.html#part2",
       "http://news.example/daily/story.html"},
      {"http://news.example/daily/index.html#top", "#part2",
       "http://news.example/daily/index.html"},
      {"http://news.example/daily/index.html", "", "http://news.example/daily/index.html"},
      // "&amp;" left in an href by a template becomes "&", in base and address.
      {"http://h/list.cgi?a=1&amp;b=2", "?page=2&amp;sort=date&amp;amp;x",
       "http://h/list.cgi?page=2&sort=date&amp;x"},
      {"http://h/list.cgi?a=1&amp;b=2", "", "http://h/list.cgi?a=1&b=2"},
      {"http://h/a/b/c.html", "../../d/e.html?x=1", "http://h/d/e.html?x=1"},
      {"http://h/a/", "//img.example/p.gif", "http://img.example/p.gif"},
      {"file:///home/u/site/index.html", "pics/a.jpg", "file:///home/u/site/pics/a.jpg"},
      {"http://h/", "javascript:go('#top')", "javascript:go('"},
      {"http://h/", "mailto:editor@h", "mailto:editor@h"},
      {"", "relative.html", "<failed>"},
      {"mailto:editor@h", "page.html", "<failed>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolved(c.base, c.address), c.expected) << c.base << " + " << c.address;
  }
}

TEST(UrlTest, ResolveMakesTextSingleByte) {
  String out;
  ASSERT_TRUE(resolve(utf16(u"http://h/d/"), utf16(u"caf\u00E9.html"), out));
  EXPECT_EQ(out.window_bytes(), "http://h/d/caf%C3%A9.html");
  EXPECT_EQ(out.code_page(), 65001);

  // A Shift-JIS character whose second byte is "\" must not become a slash.
  String sjis;
  sjis.set_text(std::string_view("\x95\x5C.html?q=\x95\x5C"), TextEncoding::Multibyte, 932);
  ASSERT_TRUE(resolve("http://h/d/", sjis, out));
  EXPECT_EQ(out.window_bytes(), "http://h/d/%95%5C.html?q=%95%5C");
  EXPECT_EQ(out.code_page(), 932);

  // Only the window of each text counts; the result may replace an input.
  String base("xxhttp://h/d/a.htmlyy");
  base.select_bytes(2, 19);
  ASSERT_TRUE(resolve(base, "b.html", base));
  EXPECT_EQ(base.window_bytes(), "http://h/d/b.html");
}

TEST(UrlTest, AnchorOf) {
  struct {
    const char* address;
    bool found;
    const char* name;
  } cases[] = {
      {"page.html#Section 2", true, "Section 2"},
      {"#top", true, "top"},
      {"page.html#", true, ""},
      {"page.cgi?a=1#x", false, ""},
      {"page.html#a?b", true, "a?b"},
      {"page.html", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    String name("stale");
    EXPECT_EQ(anchor_of(c.address, name), c.found) << c.address;
    EXPECT_EQ(name.window_bytes(), c.name) << c.address;
  }
  String name;
  ASSERT_TRUE(anchor_of(utf16(u"a.html#\u00E9t\u00E9"), name));
  EXPECT_EQ(name.encoding(), TextEncoding::Unicode);
  EXPECT_EQ(name.window_utf16(), u"\u00E9t\u00E9");
}

TEST(UrlTest, SplitGivesSchemeNumbersAndParts) {
  UrlParts parts;
  ASSERT_TRUE(split("http://me:secret@Example.com:8080/a/b.cgi?x=1#f", parts));
  EXPECT_EQ(parts.scheme, UrlScheme::http);
  EXPECT_EQ(parts.host.window_bytes(), "example.com");
  EXPECT_EQ(parts.port, 8080);
  EXPECT_EQ(parts.user_name.window_bytes(), "me");
  EXPECT_EQ(parts.password.window_bytes(), "secret");
  EXPECT_EQ(parts.path.window_bytes(), "/a/b.cgi");
  EXPECT_EQ(parts.extra.window_bytes(), "?x=1#f");

  ASSERT_TRUE(split("https://h/", parts));
  EXPECT_EQ(parts.scheme, UrlScheme::https);
  EXPECT_EQ(parts.port, 443);
  EXPECT_EQ(parts.extra.window_bytes(), "");
  EXPECT_TRUE(parts.user_name.empty());

  ASSERT_TRUE(split("file:///home/u/a.html", parts));
  EXPECT_EQ(parts.scheme, UrlScheme::file);
  EXPECT_EQ(parts.path.window_bytes(), "/home/u/a.html");

  const std::pair<const char*, UrlScheme> schemes[] = {
      {"ftp://h/x", UrlScheme::ftp},     {"gopher://h/x", UrlScheme::gopher},
      {"mailto:a@h", UrlScheme::mailto}, {"NEWS://h/x", UrlScheme::news},
      {"socks://h/x", UrlScheme::socks}, {"rtsp://h/x", UrlScheme::unknown},
  };
  for (const auto& [address, scheme] : schemes) {
    ASSERT_TRUE(split(address, parts)) << address;
    EXPECT_EQ(parts.scheme, scheme) << address;
  }

  ASSERT_FALSE(split("../relative.html", parts));
  EXPECT_EQ(parts.scheme, UrlScheme::unknown);
  EXPECT_TRUE(parts.path.empty());
  EXPECT_FALSE(split("http://h:70000/", parts));
}

}  // namespace
}  // namespace wayfetch
