// wayfetch: the program entry. The "--" commands run here; every other
// start (none, "-k", "-conduit", "-enews", "-m", "--hidden") is the running
// program's (program/program_entry.h).
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/configure_command.h"
#include "app/extract_command.h"
#include "app/list_commands.h"
#include "app/quick_publish.h"
#include "app/update_command.h"
#include "platform/stop_signals.h"
#include "program/program_entry.h"
#include "ui/desktop_host.h"

namespace {

constexpr std::string_view version = "0.1.0";

void print_help() {
  std::printf(
      "Usage: wayfetch [-m | -k | -enews FILE.enews | -conduit]\n"
      "       wayfetch COMMAND [ARGUMENT]...\n"
      "Fetches subscribed periodicals (eNews) from the web and turns them into\n"
      "e-books for handheld readers.\n"
      "\n"
      "The program (one per user; a second start shows the first):\n"
      "  (nothing)    start: updates every 15 minutes, when the handheld\n"
      "               synchronises and when asked; without a desktop it runs\n"
      "               without a window, status lines on standard error\n"
      "  -m           the same, not brought to the foreground\n"
      "  -k           end the running program\n"
      "  -enews FILE  subscribe to FILE in the running program (started when\n"
      "               none runs)\n"
      "  -conduit     the HotSync conduit's start: the running program updates\n"
      "\n"
      "Subscriptions and updates (one at a time: each holds the installation's\n"
      "lock, and a second one exits with status 3 at once):\n"
      "  --subscribe FILE.enews...\n"
      "               add the eNews each description file describes, as opening\n"
      "               the file in the program does; prints each eNews's name and\n"
      "               folder. Its items start as the description selects them.\n"
      "  --list       show every eNews (name and title), its e-book's path and\n"
      "               size, and its items: name, title, selected or not, due or\n"
      "               not, and the time of the last download.\n"
      "  --select NAME [ITEM...]\n"
      "  --deselect NAME [ITEM...]\n"
      "               select or deselect the named items of eNews NAME (all its\n"
      "               items when none is named; ASCII case is ignored). Only\n"
      "               selected items are downloaded.\n"
      "  --unsubscribe NAME\n"
      "               remove eNews NAME from the list and delete its folder.\n"
      "  --update [--all] [--timer]\n"
      "               update every eNews: download the due items, build the\n"
      "               e-books and hand them to the handheld's synchronisation.\n"
      "               --all first deletes the downloads of every eNews with a\n"
      "               selected item, so everything is fetched again. --timer runs\n"
      "               as the program's timer does (for cron and systemd timers):\n"
      "               online only over a connection that is already up, no\n"
      "               handheld tools, no completion notice. Standard output gets\n"
      "               one line per e-book built (path and size); status lines,\n"
      "               a count of downloaded files and the run's log records go to\n"
      "               standard error. Ctrl-C, SIGTERM or SIGHUP stop the run as\n"
      "               the window's Stop does; the list is saved before the end.\n"
      "               A proxy that needs a password goes into http_proxy\n"
      "               (http://user:password@host:port/), with the automatic proxy\n"
      "               setting: nobody is there to type it in.\n"
      "  --configure [--pda-sync yes|no|ask] [--proxy none|automatic|HOST[:PORT]]\n"
      "              [--proxy-user NAME]\n"
      "               show the settings of the configuration dialog, or change\n"
      "               them: whether a HotSync updates the eNews first (ask: the\n"
      "               question is asked each time, and answered No without a\n"
      "               window), the proxy and its user name.\n"
      "\n"
      "Single pages and templates:\n"
      "  --publish SOURCE [TARGET]\n"
      "               make the e-book (.prc) of one local HTML or text page\n"
      "               (Quick publish): its pictures, links and style sheets\n"
      "               are packed in. TARGET defaults to SOURCE; either way the\n"
      "               e-book gets the extension .prc, and a TARGET folder\n"
      "               receives SOURCE's name. Prints the e-book's path and size.\n"
      "  --extract TEMPLATE.enews [--items LIST]\n"
      "               run one eNews's extraction template against the web, as an\n"
      "               update would: the data files (TEMPLATE without .enews, then\n"
      "               .data.xml and .dataK.xml per item K) and the pictures are\n"
      "               written beside the template. Builds every visible item of\n"
      "               the template's eNews description (hidden ones always), or\n"
      "               the items LIST names by number from 0, separated by commas\n"
      "               (\"\" for none). Progress and then the run's log records go\n"
      "               to standard error; the data files written are listed on\n"
      "               standard output. Ctrl-C stops the downloads and ends the\n"
      "               run with what it has.\n"
      "  --help       show this help and exit\n"
      "  --version    show the version and exit\n"
      "\n"
      "Exit status:\n"
      "  0  success (--update: no eNews failed)\n"
      "  1  something failed: an e-book could not be made, an extraction logged\n"
      "     an error, a file could not be subscribed, a name is unknown, an eNews\n"
      "     failed in the update (named), or the configuration could not be saved\n"
      "  2  a wrong command line\n"
      "  3  nothing could be done: another wayfetch is running, config.xml is\n"
      "     invalid, the conduit pipe or a needed connection could not be\n"
      "     prepared, or the web was skipped (no live connection) while items\n"
      "     were due. A run ended by SIGINT, SIGTERM or SIGHUP ends as that signal\n"
      "     would.\n"
      "\n"
      "Files: the list and downloads live in $XDG_DATA_HOME/lorvane-wayfetch\n"
      "(default ~/.local/share), the settings in\n"
      "$XDG_CONFIG_HOME/lorvane-wayfetch/settings (default ~/.config).\n");
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "wayfetch: %s\nTry 'wayfetch --help'.\n", message.c_str());
  return wayfetch::exit_usage;
}

// Runs `command(stop)` with SIGINT, SIGTERM and SIGHUP turned into a stop request;
// when one came, the process then ends as that signal would have ended it.
template <typename Command>
int run_stoppable(Command command) {
  const wayfetch::platform::StopSignals signals;
  const int code = command([] { return wayfetch::platform::StopSignals::received() != 0; });
  if (const int signal = wayfetch::platform::StopSignals::received(); signal != 0) {
    std::fflush(stdout);
    std::fflush(stderr);
    wayfetch::platform::StopSignals::end_as_signalled(signal);
  }
  return code;
}

// --configure [--pda-sync V] [--proxy V] [--proxy-user V], each once.
int configure_command(const std::vector<std::string_view>& rest) {
  wayfetch::ConfigureOptions options;
  for (size_t i = 0; i < rest.size(); i += 2) {
    const std::string_view option = rest[i];
    std::optional<std::string>* value = option == "--pda-sync"     ? &options.pda_sync
                                        : option == "--proxy"      ? &options.proxy
                                        : option == "--proxy-user" ? &options.proxy_user
                                                                   : nullptr;
    if (value == nullptr || value->has_value()) {
      return usage_error(
          "--configure takes --pda-sync, --proxy and --proxy-user, each once, not '" +
          std::string(option) + "'");
    }
    if (i + 1 >= rest.size()) return usage_error(std::string(option) + " needs a value");
    *value = std::string(rest[i + 1]);
  }
  return wayfetch::run_configure(options, stdout, stderr);
}

// --update [--all] [--timer], the options in any order, each once.
int update_command(const std::vector<std::string_view>& rest) {
  wayfetch::UpdateOptions options;
  for (std::string_view option : rest) {
    bool& flag = option == "--all" ? options.all : options.timer;
    if ((option != "--all" && option != "--timer") || flag) {
      return usage_error("--update takes only --all and --timer, each once, not '" +
                         std::string(option) + "'");
    }
    flag = true;
  }
  return run_stoppable(
      [&](auto stop) { return wayfetch::run_update(options, stdout, stderr, stop); });
}

// The list commands: --subscribe, --list, --select, --deselect, --unsubscribe.
// Returns -1 when `command` is none of them.
int list_command(std::string_view command, const std::vector<std::string_view>& rest) {
  std::vector<std::string> words(rest.begin(), rest.end());
  for (const std::string& word : words) {
    // An option where a name belongs is a mistake, not a name.
    if (word.empty() || word.starts_with("--")) {
      return usage_error(std::string(command) + ": '" + word + "' is not a name");
    }
  }
  if (command == "--subscribe") {
    if (words.empty()) return usage_error("--subscribe needs at least one FILE.enews");
    return wayfetch::run_subscribe(words, stdout, stderr);
  }
  if (command == "--list") {
    if (!words.empty()) return usage_error("--list takes no arguments");
    return wayfetch::run_list(stdout, stderr);
  }
  if (command == "--select" || command == "--deselect") {
    if (words.empty()) return usage_error(std::string(command) + " needs an eNews NAME");
    const std::string name = words.front();
    words.erase(words.begin());
    return wayfetch::run_select(name, words, command == "--select", stderr);
  }
  if (command == "--unsubscribe") {
    if (words.size() != 1) return usage_error("--unsubscribe needs exactly one eNews NAME");
    return wayfetch::run_unsubscribe(words.front(), stderr);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // "-h" stays the short form of --help, as it always was.
  if (argc < 2 ||
      (std::string_view(argv[1]) != "-h" &&
       (!std::string_view(argv[1]).starts_with("--") || std::string_view(argv[1]) == "--hidden"))) {
    const std::unique_ptr<wayfetch::WindowHost> host = wayfetch::make_desktop_host();
    return wayfetch::run_program_entry(argc, argv, host.get());
  }
  const std::string_view command = argv[1];
  std::vector<std::string_view> rest(argv + 2, argv + argc);
  if (command == "--help" || command == "-h") {
    print_help();
    return 0;
  }
  if (command == "--version") {
    std::printf("wayfetch %.*s\n", static_cast<int>(version.size()), version.data());
    return 0;
  }
  if (command == "--update") return update_command(rest);
  if (command == "--configure") return configure_command(rest);
  if (const int code = list_command(command, rest); code >= 0) return code;
  if (command == "--publish") {
    if (rest.empty() || rest[0].empty()) return usage_error("--publish needs a SOURCE page");
    if (rest.size() > 2) return usage_error("too many arguments after --publish SOURCE TARGET");
    const std::string source(rest[0]);
    const std::string target = rest.size() > 1 ? std::string(rest[1]) : "";
    // Ctrl-C or a kill only mark the publish as stopped; it then removes
    // its working folder and partial book on its normal path.
    return run_stoppable([&](auto stop) {
      return wayfetch::run_quick_publish(source, target, stdout, stderr, stop);
    });
  }
  if (command == "--extract") {
    if (rest.empty()) return usage_error("--extract needs a TEMPLATE.enews");
    std::optional<std::string> items;
    if (rest.size() > 1) {
      if (rest[1] != "--items" || rest.size() < 3) {
        return usage_error("--extract TEMPLATE.enews takes only --items LIST after it");
      }
      if (rest.size() > 3) return usage_error("too many arguments after --items LIST");
      items = std::string(rest[2]);
    }
    const std::string path(rest[0]);
    return run_stoppable(
        [&](auto stop) { return wayfetch::run_extract(path, items, stdout, stderr, stop); });
  }
  return usage_error("unknown command '" + std::string(command) + "'");
}
