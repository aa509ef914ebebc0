# SPDX-FileCopyrightText: 2026 Kelvo
# SPDX-License-Identifier: Apache-2.0
# One fuzz test: every kept reproducer as a plain input first, then a bounded run.
# -DFUZZER=exe -DREGRESSIONS=dir -DCORPUS=dir -DSEEDS=dir|dir… -DARTIFACTS=dir/ -DSECONDS=n
file(GLOB reproducers LIST_DIRECTORIES false "${REGRESSIONS}/*")
if(reproducers)
    execute_process(COMMAND "${FUZZER}" ${reproducers} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "a kept reproducer under ${REGRESSIONS} fails again")
    endif()
endif()

string(REPLACE "|" ";" seeds "${SEEDS}")
set(existing)
foreach(dir IN LISTS seeds)
    if(IS_DIRECTORY "${dir}")
        list(APPEND existing "${dir}")
    endif()
endforeach()
execute_process(
    COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
        -print_final_stats=1 "-artifact_prefix=${ARTIFACTS}" "${CORPUS}" ${existing}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the fuzzer found a failing input; it is in ${ARTIFACTS}. Keep it as "
        "a reproducer under ${REGRESSIONS}/ once the fault is fixed.")
endif()
