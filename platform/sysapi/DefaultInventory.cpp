/*
 * Supplies the built-in inventory as one JSON text with a single target, which is also the
 * default. Its nine items are made to differ in the properties that decide a listing: by their
 * descriptions six are listed, two are left out and one is skipped for want of a property bag. The
 * descriptions state the expected outcome, so a change to an item's properties needs its
 * description checked too.
 */
#include "platform/sysapi/DefaultInventory.h"

namespace zusim {

// The view points at a string literal, which lasts as long as the program; nothing is allocated,
// so nothing can fail and the caller has nothing to free.
std::string_view DefaultInventoryJson() noexcept
{
    // A raw literal, so quotes stand unescaped and the text runs on to the closing delimiter; C++
    // comments inside would become part of the JSON. Hexadecimal values are written as strings
    // because JSON has no hexadecimal numbers. Some items work as pairs: pxi-system has the
    // properties of network-system-ipv4 plus 0x103C000, with another address, so that extra
    // property accounts for its being left out. The IPv6 address is stored without the brackets
    // that its listed URL shows.
    return R"json({
  "description": "Built-in inventory: one of every kind of item that the plug-in tells apart.",
  "default_target": "horlo://localhost/system",
  "targets": {
    "horlo://localhost/system": [
      {
        "name": "local-system",
        "description": "listed as horlo://localhost/system",
        "properties": {
          "0x1024000": {"int32": 1},
          "0x104E000": {"text": "ZU-Linux x64"},
          "0x101C000": {"int32": 1},
          "0x101E000": {"text_list": ["zusyscfg"]},
          "0x101D000": {"text": "system"}
        }
      },
      {
        "name": "timing-module-1",
        "description": "listed under its own name",
        "properties": {
          "0x1024000": {"int32": 1},
          "0x1005000": {"uint32": "0x7005"},
          "0x101F000": {"text": "TimingSync1"}
        }
      },
      {
        "name": "timing-module-2",
        "description": "listed under its own name",
        "properties": {
          "0x1024000": {"int32": 1},
          "0x1005000": {"uint32": "0x7C97"},
          "0x101F000": {"text": "TimingSync2"}
        }
      },
      {
        "name": "network-system-ipv4",
        "description": "listed as horlo://192.0.2.10/system",
        "properties": {
          "0x1024000": {"int32": 1},
          "0x104E000": {"text": "ZU-Linux x64"},
          "0x101C000": {"int32": 2},
          "0x101E000": {"text_list": ["zusyscfg", "network"]},
          "0x1025000": {"text": "192.0.2.10"}
        }
      },
      {
        "name": "network-system-ipv6",
        "description": "listed as horlo://[2001:db8::10]/system",
        "properties": {
          "0x1024000": {"int32": 1},
          "0x104E000": {"text": "Linux-ARMv7-A"},
          "0x101C000": {"int32": 2},
          "0x101E000": {"text_list": ["zusyscfg", "network"]},
          "0x1025000": {"text": "2001:db8::10"}
        }
      },
      {
        "name": "other-platform-system",
        "description": "runs neither Linux platform; listed through its system product code as horlo://198.51.100.4/system",
        "properties": {
          "0x1024000": {"int32": 1},
          "0x104E000": {"text": "ZU-RTOS x86"},
          "0x1005000": {"uint32": "0x7053"},
          "0x101C000": {"int32": 2},
          "0x101E000": {"text_list": ["zusyscfg", "network"]},
          "0x1025000": {"text": "198.51.100.4"}
        }
      },
      {
        "name": "pxi-system",
        "description": "not listed: PXI, although its platform would list it",
        "properties": {
          "0x1024000": {"int32": 1},
          "0x104E000": {"text": "ZU-Linux x64"},
          "0x103C000": {"text": "PXI"},
          "0x101C000": {"int32": 2},
          "0x101E000": {"text_list": ["zusyscfg", "network"]},
          "0x1025000": {"text": "192.0.2.99"}
        }
      },
      {
        "name": "ineligible-module",
        "description": "not listed: not eligible, although its product code would list it",
        "properties": {
          "0x1024000": {"int32": 0},
          "0x1005000": {"uint32": "0x70AD"},
          "0x101F000": {"text": "TimingSync3"}
        }
      },
      {
        "name": "item-without-bag",
        "description": "skipped: answers no property bag",
        "property_bag": false
      }
    ]
  }
}
)json";
}

}  // namespace zusim
