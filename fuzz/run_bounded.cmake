# Runs the fuzzer for SECONDS on a fresh copy of the seed corpus in WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
file(GLOB seeds ${SEEDS}/*)
file(COPY ${seeds} DESTINATION ${WORK}/corpus)
# The fuzzer's own output goes to fuzz.log; the test script prints its totals.
execute_process(
    COMMAND ${FUZZER} -max_total_time=${SECONDS} -print_final_stats=1
        -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus
    RESULT_VARIABLE status
    ERROR_FILE ${WORK}/fuzz.log
    OUTPUT_FILE ${WORK}/fuzz.out)
if(NOT status EQUAL 0)
    file(READ ${WORK}/fuzz.log log)
    message(FATAL_ERROR "${log}\nthe fuzzer found a failing input (exit ${status}); see ${WORK}/artifacts")
endif()
