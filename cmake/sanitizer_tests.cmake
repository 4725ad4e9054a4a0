# Under the sanitizer build every test of the calling directory runs with the checks stopping at the
# first report, and with the known reports of the toolkit and libmpv left out (tests/sanitizers, one
# file per checker, since each refuses the other's entries).
function(apply_sanitizer_test_environment)
    if(NOT CORVANE_SANITIZE)
        return()
    endif()
    get_directory_property(sanitized_tests TESTS)
    if(NOT sanitized_tests)
        return()
    endif()
    set(supp ${PROJECT_SOURCE_DIR}/tests/sanitizers)
    if(CORVANE_SANITIZE_LEAKS)
        set(leaks 1)
    else()
        set(leaks 0)
    endif()
    # The checks make the tests several times slower: CTest's own limit bounds them, not the test
    # library's five minutes per test function.
    set_property(TEST ${sanitized_tests} APPEND PROPERTY ENVIRONMENT
        "QTEST_FUNCTION_TIMEOUT=1800000"
        "ASAN_OPTIONS=detect_leaks=${leaks}:abort_on_error=1:strict_init_order=1"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${supp}/ubsan.supp"
        "LSAN_OPTIONS=suppressions=${supp}/lsan.supp:print_suppressions=0")
endfunction()
