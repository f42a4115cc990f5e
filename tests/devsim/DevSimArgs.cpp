/*
 * Turns the devsim command line into DevSimOptions and a listening port, and supplies the usage
 * text that is printed with errors or for --help. Switches without a value are matched first.
 * Every other switch takes the next argument, which ToInt, Choose or Unescape checks or converts
 * before it is stored. Parsing stops at the first bad argument with a message in error, leaving
 * the options partly set.
 */
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

#include "DevSim.h"

namespace vimra::devsim {

namespace {
// "\n" in a command-line text stands for a line feed.
std::string Unescape(const std::string& s) {
  // A backslash followed by n becomes one line feed, so the typed text SYSTEM OK\nchannel:1\n
  // becomes two lines. Any other backslash, including a lone trailing one, is kept as is.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool ToInt(const std::string& text, int min, int max, int* value) {
  // strtol stops at the first character that is not part of the number. Requiring *end to be the
  // terminator rejects "12ms" or "5 ", and an empty text is rejected separately because strtol
  // then consumes nothing.
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The range is checked on the long before narrowing, so out-of-range input cannot wrap into
  // range. On failure value is left untouched.
  if (text.empty() || *end || v < min || v > max) return false;
  *value = static_cast<int>(v);
  return true;
}

// The value named `text` among `names`; false when none is.
template <typename T>
bool Choose(const std::string& text, std::initializer_list<std::pair<const char*, T>> names, T* value) {
  // Matching is exact and case-sensitive, and value is written only on a match, so a miss leaves
  // the previous setting.
  for (const auto& [name, v] : names) {
    if (text == name) {
      *value = v;
      return true;
    }
  }
  return false;
}
}  // namespace

// Adjacent string literals form one text; it lists the same switches that ParseDevSimArgs accepts.
const char* DevSimUsage() {
  return "usage: devsim [--port N] [--user U] [--password P] [--no-auth] [--wrong-password]\n"
         "              [--auth digest|digest-qop|basic] [--letter-session-ids]\n"
         "              [--session-timeout S] [--expire-sessions]\n"
         "              [--controls trackid|stream|absolute] [--server-channels]\n"
         "              [--multi-slice] [--stap-a]\n"
         "              [--refuse] [--silent] [--drop-after MS] [--size WxH]... [--fps N]\n"
         "              [--kbps N] [--banner none|versioned|older] [--video H264|JPEG|none]\n"
         "              [--audio none|PCMU|PCMA|G726-16|G726-24|G726-32|G726-40]\n"
         "              [--relay-reply TEXT]\n"
         "              [--control-fault none|lines|status|close|silent|split|extra] [--control-delay MS]\n"
         "              [--door open|closed] [--events WRITE|WRITE...]\n"
         "              [--media DIR] [--jpeg-type 0|1|64|65] [--fast]\n"
         "              [--first-seq N] [--h264-payload N] [--new-ssrc-every N] [--sender-reports]\n"
         "              [--empty-unit-every N] [--version1-every N]\n"
         "              [--stranger-ssrc-every N] [--malformed-every N]\n"
         "              [--drop-every N] [--duplicate-every N]\n"
         "              [--reorder-every N] [--push HOST:PORT] [--push-from ADDR] [--push-new-id]\n"
         "              [--talk-reply SENDS,ACCEPT] [--talk-fault none|lines|close]\n"
         "              [--talk-voice WAV] [--talk-out WAV] [--talk-with-reply N] [--talk-reply-zero]\n"
         "              [--discovery-port N]\n"
         "       devsim --help\n";
}

bool ParseDevSimArgs(int argc, char** argv, DevSimOptions* o, uint16_t* port, std::string* error, bool* help) {
  // Tracks whether a --size has been seen, so that the first one replaces the default picture size
  // instead of adding to it.
  bool sizesGiven = false;
  *help = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // --help returns at once, and arguments after it are not parsed.
    if (arg == "--help") {
      *help = true;
      return true;
    }
    if (arg == "--no-auth") {
      o->requireAuth = false;
      continue;
    }
    if (arg == "--wrong-password") {
      o->wrongPassword = true;
      continue;
    }
    if (arg == "--refuse") {
      o->refuse = true;
      continue;
    }
    if (arg == "--silent") {
      o->silent = true;
      continue;
    }
    if (arg == "--talk-reply-zero") {
      o->talkReplyZero = true;
      continue;
    }
    if (arg == "--fast") {
      o->fast = true;
      continue;
    }
    if (arg == "--push-new-id") {
      o->pushNewStreamIdEachLoop = true;
      continue;
    }
    if (arg == "--letter-session-ids") {
      o->letterSessionIds = true;
      continue;
    }
    if (arg == "--expire-sessions") {
      o->expireSessions = true;
      continue;
    }
    if (arg == "--multi-slice") {
      o->multiSlice = true;
      continue;
    }
    if (arg == "--server-channels") {
      o->serverChannels = true;
      continue;
    }
    if (arg == "--sender-reports") {
      o->senderReports = true;
      continue;
    }
    if (arg == "--stap-a") {
      o->stapA = true;
      continue;
    }

    // Every switch past this point needs a value, so an unknown switch in last position is also
    // reported as a missing value.
    if (i + 1 >= argc) {
      *error = "unknown argument or missing value: " + arg;
      return false;
    }
    // The value is consumed here, even for a switch that turns out to be unknown.
    const std::string value = argv[++i];
    int n = 0;
    bool ok = true;
    if (arg == "--port") {
      // n is narrowed only after ToInt has checked 0..65535; port 0 asks the system for a free
      // port.
      ok = ToInt(value, 0, 65535, &n);
      *port = static_cast<uint16_t>(n);
    } else if (arg == "--user") {
      o->user = value;
    } else if (arg == "--password") {
      o->password = value;
    } else if (arg == "--drop-after") {
      ok = ToInt(value, 0, 86400000, &o->dropAfterPlayMs);
    } else if (arg == "--size") {
      PictureSize s;
      // Each side reads at most five digits, so "1280x720" gives 1280 and 720; text without the x
      // between the numbers fails.
      ok = std::sscanf(value.c_str(), "%5dx%5d", &s.width, &s.height) == 2;
      // The first --size clears the default list and later ones append, so RTSP connection n takes
      // sizes[n % count].
      if (!sizesGiven) o->sizes.clear();
      sizesGiven = true;
      o->sizes.push_back(s);
    } else if (arg == "--fps") {
      ok = ToInt(value, 1, 1000, &o->frameRate);
    } else if (arg == "--kbps") {
      ok = ToInt(value, 0, 1000000, &o->kbps);
    } else if (arg == "--banner") {
      ok = Choose(value, {{"none", Banner::kNone}, {"versioned", Banner::kVersioned}, {"older", Banner::kOlder}},
                  &o->banner);
    } else if (arg == "--video") {
      o->video = value;
      // Only these three names pass, matched exactly.
      ok = value == "H264" || value == "JPEG" || value == "none";
    } else if (arg == "--audio") {
      // "none" is stored as the empty string, meaning no audio track; other names are stored
      // unchecked.
      o->audio = value == "none" ? "" : value;
    } else if (arg == "--auth") {
      ok = Choose(value,
                  {{"digest", RtspAuth::kDigest}, {"digest-qop", RtspAuth::kDigestQop}, {"basic", RtspAuth::kBasic}},
                  &o->auth);
    } else if (arg == "--controls") {
      ok = Choose(value,
                  {{"trackid", TrackControls::kTrackId},
                   {"stream", TrackControls::kStream},
                   {"absolute", TrackControls::kAbsolute}},
                  &o->controls);
    } else if (arg == "--session-timeout") {
      ok = ToInt(value, 1, 86400, &o->sessionTimeout);
    } else if (arg == "--relay-reply") {
      // This lets a reply of several lines be given as one command-line argument.
      o->relayReply = Unescape(value);
    } else if (arg == "--control-fault") {
      ok = Choose(value,
                  {{"none", ControlFault::kNone},
                   {"lines", ControlFault::kWrongLineCount},
                   {"status", ControlFault::kBadStatus},
                   {"close", ControlFault::kAcceptThenClose},
                   {"silent", ControlFault::kSilent},
                   {"split", ControlFault::kSplitReply},
                   {"extra", ControlFault::kExtraLine}},
                  &o->controlFault);
    } else if (arg == "--door") {
      // Anything but "open" stores 0, and anything but the two names fails the parse.
      o->doorOpen = value == "open" ? 1 : 0;
      ok = value == "open" || value == "closed";
    } else if (arg == "--control-delay") {
      ok = ToInt(value, 0, 600000, &o->controlDelayMs);
    } else if (arg == "--talk-reply") {
      // Two decimal numbers joined by a comma, such as "0,1" for a device that sends no audio back
      // but accepts the talk.
      ok = std::sscanf(value.c_str(), "%d,%d", &o->talkSendsAudio, &o->talkAccept) == 2;
    } else if (arg == "--talk-fault") {
      ok = Choose(value, {{"none", TalkFault::kNone}, {"lines", TalkFault::kThreeLines}, {"close", TalkFault::kClose}},
                  &o->talkFault);
    } else if (arg == "--talk-voice") {
      o->talkVoice = value;
    } else if (arg == "--talk-out") {
      o->talkOut = value;
    } else if (arg == "--talk-with-reply") {
      ok = ToInt(value, 0, 1000, &o->talkFramesWithReply);
    } else if (arg == "--events") {
      // Writes separated by "|", one a second.
      o->events.clear();
      // The script is unescaped before it is split, so a "\n" inside a write becomes a line feed.
      const std::string script = Unescape(value);
      size_t start = 0;
      for (;;) {
        const size_t bar = script.find('|', start);
        // Without a further bar, substr(start, npos) takes the rest of the script. For example,
        // "A|B|" yields three writes, "A", "B" and an empty one, each 1000 ms after the one
        // before.
        o->events.push_back(EventWrite{1000, script.substr(start, bar == std::string::npos ? bar : bar - start)});
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
    } else if (arg == "--media") {
      o->mediaDir = value;
    } else if (arg == "--jpeg-type") {
      // The low six bits must be 0 or 1, which within 0..65 leaves only 0, 1, 64 and 65; a value
      // such as 2 or 63 fails.
      ok = ToInt(value, 0, 65, &o->jpegType) && (o->jpegType & 0x3F) <= 1;
    } else if (arg == "--first-seq") {
      ok = ToInt(value, 0, 65535, &o->firstSequence);
    } else if (arg == "--h264-payload") {
      // Limited to 96..127, the dynamic RTP payload types.
      ok = ToInt(value, 96, 127, &o->h264PayloadType);
    } else if (arg == "--new-ssrc-every") {
      ok = ToInt(value, 0, 1000000, &o->newSsrcEvery);
    } else if (arg == "--empty-unit-every") {
      ok = ToInt(value, 0, 1000000, &o->emptyUnitEvery);
    } else if (arg == "--version1-every") {
      ok = ToInt(value, 0, 1000000, &o->version1Every);
    } else if (arg == "--stranger-ssrc-every") {
      ok = ToInt(value, 0, 1000000, &o->strangerSsrcEvery);
    } else if (arg == "--malformed-every") {
      ok = ToInt(value, 0, 1000000, &o->malformedEvery);
    } else if (arg == "--drop-every") {
      ok = ToInt(value, 0, 1000000, &o->dropEvery);
    } else if (arg == "--duplicate-every") {
      ok = ToInt(value, 0, 1000000, &o->duplicateEvery);
    } else if (arg == "--reorder-every") {
      ok = ToInt(value, 0, 1000000, &o->reorderEvery);
    } else if (arg == "--push") {
      o->pushTarget = value;
      // Only the presence of a colon is checked here; main reads the port after the last colon
      // when the push starts.
      ok = value.find(':') != std::string::npos;
    } else if (arg == "--push-from") {
      o->pushFrom = value;
    } else if (arg == "--discovery-port") {
      // The value is read through n, as for --port, and then stored.
      ok = ToInt(value, 0, 65535, &n);
      o->discoveryPort = n;
    } else {
      *error = "unknown argument " + arg;
      return false;
    }
    if (!ok) {
      *error = "bad value for " + arg + ": " + value;
      return false;
    }
  }
  return true;
}

}  // namespace vimra::devsim
