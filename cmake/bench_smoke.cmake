# Runs every benchmark once for a minimal time and checks that each ran to
# its end: the program ends normally, every benchmark it lists has a result,
# none ended with an error (but for a processor path this machine lacks) and
# every counter it reports is a finite number, not below 0.
#   cmake -DBENCH=<moxel_bench> -DOUT=<json file> -P bench_smoke.cmake
cmake_policy(VERSION 3.20)
execute_process(COMMAND ${BENCH} --benchmark_list_tests=true
                OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "listing the benchmarks failed: ${rc}")
endif()
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" listed "${listed}")

execute_process(COMMAND ${BENCH} --benchmark_min_time=0.0001 --benchmark_format=json --benchmark_out=${OUT}
                --benchmark_out_format=json
                OUTPUT_QUIET RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the benchmarks ended with ${rc}:\n${err}")
endif()
file(READ ${OUT} json)

# The fields every result has; everything else is a counter.
set(standard name family_index per_family_instance_index run_name run_type repetitions
    repetition_index threads iterations real_time cpu_time time_unit label
    error_occurred error_message aggregate_name aggregate_unit)
string(JSON count LENGTH "${json}" benchmarks)
set(seen "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" benchmarks ${i} name)
  list(APPEND seen "${name}")
  string(JSON failed ERROR_VARIABLE none GET "${json}" benchmarks ${i} error_occurred)
  if(failed STREQUAL "ON" OR failed STREQUAL "true")
    string(JSON why GET "${json}" benchmarks ${i} error_message)
    if(NOT why STREQUAL "this processor lacks this path")
      message(SEND_ERROR "${name}: ${why}")
    endif()
    continue()
  endif()
  string(JSON fields LENGTH "${json}" benchmarks ${i})
  math(EXPR last_field "${fields} - 1")
  foreach(f RANGE ${last_field})
    string(JSON key MEMBER "${json}" benchmarks ${i} ${f})
    if(key IN_LIST standard)
      continue()
    endif()
    string(JSON type TYPE "${json}" benchmarks ${i} ${key})
    string(JSON value GET "${json}" benchmarks ${i} ${key})
    if(NOT type STREQUAL "NUMBER" OR NOT value MATCHES "^[0-9.]+([eE][-+]?[0-9]+)?$")
      message(SEND_ERROR "${name}: counter ${key} is ${value}")
    endif()
  endforeach()
endforeach()
foreach(name IN LISTS listed)
  if(NOT name IN_LIST seen)
    message(SEND_ERROR "${name} reported no result")
  endif()
endforeach()
list(LENGTH listed n)
message(STATUS "${n} benchmarks ran to their end")
