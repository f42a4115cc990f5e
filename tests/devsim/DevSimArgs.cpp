#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "DevSim.h"

namespace vimra::devsim {

namespace {
// "\n" in a command-line text stands for a line feed.
std::string Unescape(const std::string& s) {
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
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < min || v > max) return false;
  *value = static_cast<int>(v);
  return true;
}
}  // namespace

bool ParseDevSimArgs(int argc, char** argv, DevSimOptions* o, uint16_t* port, std::string* error) {
  bool sizesGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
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
    if (arg == "--fast") {
      o->fast = true;
      continue;
    }
    if (arg == "--push-new-id") {
      o->pushNewStreamIdEachLoop = true;
      continue;
    }

    if (i + 1 >= argc) {
      *error = "unknown argument or missing value: " + arg;
      return false;
    }
    const std::string value = argv[++i];
    int n = 0;
    bool ok = true;
    if (arg == "--port") {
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
      ok = std::sscanf(value.c_str(), "%5dx%5d", &s.width, &s.height) == 2;
      if (!sizesGiven) o->sizes.clear();
      sizesGiven = true;
      o->sizes.push_back(s);
    } else if (arg == "--fps") {
      ok = ToInt(value, 1, 1000, &o->frameRate);
    } else if (arg == "--kbps") {
      ok = ToInt(value, 0, 1000000, &o->kbps);
    } else if (arg == "--banner") {
      if (value == "none")
        o->banner = Banner::kNone;
      else if (value == "versioned")
        o->banner = Banner::kVersioned;
      else if (value == "older")
        o->banner = Banner::kOlder;
      else
        ok = false;
    } else if (arg == "--video") {
      o->video = value;
      ok = value == "H264" || value == "JPEG";
    } else if (arg == "--audio") {
      o->audio = value == "none" ? "" : value;
    } else if (arg == "--relay-reply") {
      o->relayReply = Unescape(value);
    } else if (arg == "--control-fault") {
      static const std::pair<const char*, ControlFault> kFaults[] = {
          {"none", ControlFault::kNone},        {"lines", ControlFault::kWrongLineCount},
          {"status", ControlFault::kBadStatus}, {"close", ControlFault::kAcceptThenClose},
          {"silent", ControlFault::kSilent},    {"split", ControlFault::kSplitReply}};
      ok = false;
      for (const auto& [name, fault] : kFaults) {
        if (value == name) {
          o->controlFault = fault;
          ok = true;
        }
      }
    } else if (arg == "--control-delay") {
      ok = std::sscanf(value.c_str(), "%d", &o->controlDelayMs) == 1 && o->controlDelayMs >= 0;
    } else if (arg == "--talk-reply") {
      ok = std::sscanf(value.c_str(), "%d,%d", &o->talkSendsAudio, &o->talkAccept) == 2;
    } else if (arg == "--talk-fault") {
      if (value == "none")
        o->talkFault = TalkFault::kNone;
      else if (value == "lines")
        o->talkFault = TalkFault::kThreeLines;
      else if (value == "close")
        o->talkFault = TalkFault::kClose;
      else
        ok = false;
    } else if (arg == "--talk-voice") {
      o->talkVoice = value;
    } else if (arg == "--talk-out") {
      o->talkOut = value;
    } else if (arg == "--events") {
      // Writes separated by "|", one a second.
      o->events.clear();
      const std::string script = Unescape(value);
      size_t start = 0;
      for (;;) {
        const size_t bar = script.find('|', start);
        o->events.push_back(EventWrite{1000, script.substr(start, bar == std::string::npos ? bar : bar - start)});
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
    } else if (arg == "--media") {
      o->mediaDir = value;
    } else if (arg == "--jpeg-type") {
      ok = ToInt(value, 0, 65, &o->jpegType) && (o->jpegType & 0x3F) <= 1;
    } else if (arg == "--first-seq") {
      ok = ToInt(value, 0, 65535, &o->firstSequence);
    } else if (arg == "--drop-every") {
      ok = ToInt(value, 0, 1000000, &o->dropEvery);
    } else if (arg == "--duplicate-every") {
      ok = ToInt(value, 0, 1000000, &o->duplicateEvery);
    } else if (arg == "--reorder-every") {
      ok = ToInt(value, 0, 1000000, &o->reorderEvery);
    } else if (arg == "--push") {
      o->pushTarget = value;
      ok = value.find(':') != std::string::npos;
    } else if (arg == "--push-from") {
      o->pushFrom = value;
    } else if (arg == "--discovery-port") {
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
