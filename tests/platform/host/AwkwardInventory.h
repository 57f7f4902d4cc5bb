// An inventory of awkward items, each listed by a rule at its edge, or not at
// all: shared by the recording and the explanation tests.
#pragma once

namespace wbhosttest {

inline const char* const kAwkward = R"({"default_target": "horlo://localhost/system", "targets": {
  "horlo://localhost/system": [
    {"name": "non-ascii", "properties": {"0x1024000": {"int32": 1},
      "0x1005000": {"uint32": "0x7005"}, "0x101F000": {"text": "Zeitgeber-\u00c4 \u6642\u8a08"}}},
    {"name": "empty-name", "properties": {"0x1024000": {"int32": 1},
      "0x1005000": {"uint32": "0x70AD"}, "0x101F000": {"text": ""}}},
    {"name": "ipv6", "properties": {"0x1024000": {"int32": 1}, "0x104E000": {"text": "ZU-Linux x64"},
      "0x101C000": {"int32": 2}, "0x101E000": {"text_list": ["a", "network"]},
      "0x1025000": {"text": "fe80::1"}}},
    {"name": "bracketed", "properties": {"0x1024000": {"int32": 1},
      "0x104E000": {"text": "Linux-ARMv7-A"}, "0x101C000": {"int32": 1},
      "0x101E000": {"text": "network"}, "0x1025000": {"text": "::1]"}}},
    {"name": "pxi", "properties": {"0x1024000": {"int32": 1}, "0x104E000": {"text": "ZU-Linux x64"},
      "0x103C000": {"text": "PXI"}, "0x101C000": {"int32": 1}, "0x101E000": {"text": "network"},
      "0x1025000": {"text": "192.0.2.99"}}},
    {"name": "count-beyond-labels", "properties": {"0x1024000": {"int32": 1},
      "0x1005000": {"uint32": "0x7053"}, "0x101C000": {"int32": 9},
      "0x101E000": {"text_list": ["zusyscfg", "x"]}, "0x101E005": {"text": "network"},
      "0x1025000": {"text": "192.0.2.5"}}},
    {"name": "network-past-count", "properties": {"0x1024000": {"int32": 1},
      "0x1005000": {"uint32": "0x7220"}, "0x101C000": {"int32": 1},
      "0x101E000": {"text_list": ["x", "network"]}, "0x1025000": {"text": "192.0.2.6"}}},
    {"name": "status-1-name", "properties": {"0x1024000": {"int32": 1, "status": "0x1"},
      "0x1005000": {"uint32": "0x7C97", "status": 1}, "0x101F000": {"text": "Hidden", "status": "0x1"}}},
    {"name": "status-1-system", "properties": {"0x1024000": {"int32": 1},
      "0x1005000": {"uint32": "0x7053", "status": "0x1"}, "0x104E000": {"status": "0x1"},
      "0x101C000": {"int32": 1}, "0x101E000": {"text": "network"}, "0x1025000": {"text": "192.0.2.7"}}},
    {"name": "status-1-label", "properties": {"0x1024000": {"int32": 1},
      "0x104E000": {"text": "ZU-Linux x64"}, "0x101C000": {"int32": 2},
      "0x101E000": {"text": "zusyscfg"}, "0x101E001": {"text": "network", "status": "0x1"},
      "0x1025000": {"text": "192.0.2.8"}}},
    {"name": "unread-failure", "properties": {"0x1024000": {"int32": 0},
      "0x101F000": {"status": "0x80040300"}}},
    {"name": "bagless-1", "property_bag": false},
    {"name": "bare"},
    {"name": "bagless-2", "property_bag": false}
  ]}})";

}  // namespace wbhosttest
