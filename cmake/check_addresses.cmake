# Checks the guest address headers (game/addresses.h, player/addresses.h):
# every guest address carries one name and every name one value.
#
#   cmake -DHEADERS=<header;header...> [-DSTAMP=<file>] -P check_addresses.cmake
#
# In the address sections (everything above the "---- sizes" line) a second
# name for an address already named is refused, unless it is declared as an
# alias of the first on purpose, by naming the first and saying so:
#
#   constexpr uint32_t settle_ticks = 0x628B7C;  // ...
#   constexpr uint32_t activity_countdown = settle_ticks;  // alias
#
# An alias names a plain (non-alias) name defined above it in the same
# header.  Sizes, counts and record fields repeat values freely; their names
# are still checked for being defined once.  Each problem is reported with the
# header, the line and the names; the script ends with an error when there is
# any.  With STAMP, the stamp file is written when the headers are clean.

if(NOT HEADERS)
  message(FATAL_ERROR "check_addresses.cmake: HEADERS is not set")
endif()

set(_problems "")
foreach(header ${HEADERS})
  file(STRINGS "${header}" _lines)
  set(_line_no 0)
  set(_in_addresses TRUE)
  set(_names "")
  foreach(line IN LISTS _lines)
    math(EXPR _line_no "${_line_no} + 1")
    if(line MATCHES "^// ---- sizes")
      set(_in_addresses FALSE)
    endif()
    if(NOT line MATCHES "^[ \t]*constexpr[ \t]")
      continue()
    endif()
    set(_where "${header}:${_line_no}")
    if(NOT line MATCHES "^[ \t]*constexpr[ \t]+[A-Za-z_0-9]+[ \t]+([A-Za-z_][A-Za-z_0-9]*)[ \t]*=[ \t]*([^;]*[^; \t])[ \t]*;(.*)$")
      string(APPEND _problems "\n  " "${_where}: a definition this check cannot read: ${line}")
      continue()
    endif()
    set(_name "${CMAKE_MATCH_1}")
    set(_value "${CMAKE_MATCH_2}")
    set(_comment "${CMAKE_MATCH_3}")

    # One name, one definition.
    if(DEFINED _at_${_name})
      string(APPEND _problems "\n  " "${_where}: ${_name} is defined twice (first at line ${_at_${_name}})")
      continue()
    endif()
    set(_at_${_name} ${_line_no})
    list(APPEND _names ${_name})
    if(NOT _in_addresses)
      continue()
    endif()

    if(_value MATCHES "^[A-Za-z_][A-Za-z_0-9]*$")
      # An alias: the first name of the address, said on purpose.
      if(NOT _comment MATCHES "^[ \t]*//[ \t]*alias([^A-Za-z_0-9]|$)")
        string(APPEND _problems "\n  " "${_where}: ${_name} = ${_value} gives an address a second name; mark it \"// alias\" if that is meant")
      elseif(NOT DEFINED _at_${_value} OR NOT DEFINED _addr_of_${_value})
        string(APPEND _problems "\n  " "${_where}: ${_name} is an alias of ${_value}, which is no address named above it")
      elseif(DEFINED _alias_of_${_value})
        string(APPEND _problems "\n  " "${_where}: ${_name} is an alias of ${_value}, itself an alias of ${_alias_of_${_value}}; name the first")
      else()
        set(_alias_of_${_name} ${_value})
        set(_addr_of_${_name} "${_addr_of_${_value}}")
      endif()
      continue()
    endif()

    if(NOT _value MATCHES "^(0[xX][0-9A-Fa-f]+|[0-9]+)[uU]?$")
      string(APPEND _problems "\n  " "${_where}: ${_name} = ${_value} is neither an address nor an alias")
      continue()
    endif()
    string(REGEX REPLACE "[uU]$" "" _number "${CMAKE_MATCH_1}")
    math(EXPR _address "${_number}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" _address "${_address}")
    string(TOUPPER "${_address}" _address)
    string(APPEND _address "h")
    set(_addr_of_${_name} "${_address}")
    if(DEFINED _named_${_address})
      string(APPEND _problems "\n  " "${_where}: ${_name} names address ${_address}, already named ${_named_${_address}}; use one name or declare \"constexpr uint32_t ${_name} = ${_named_${_address}};  // alias\"")
    else()
      set(_named_${_address} ${_name})
    endif()
  endforeach()

  # Forget this header's names before the next one: each program has its own.
  foreach(n IN LISTS _names)
    unset(_at_${n})
    unset(_addr_of_${n})
    unset(_alias_of_${n})
  endforeach()
  get_cmake_property(_vars VARIABLES)
  foreach(v IN LISTS _vars)
    if(v MATCHES "^_named_")
      unset(${v})
    endif()
  endforeach()
endforeach()

if(_problems)
  message(FATAL_ERROR "guest address headers:${_problems}")
endif()
if(STAMP)
  file(WRITE "${STAMP}" "")
endif()
