# Runs the check of the tests' fixed waits (tools/check_test_waits.py) on a small tree made here, one case per
# run: cmake -DCASE=<case> -DWORK=<folder> -DPYTHON=<python> -DTOOL=<check_test_waits.py> -P check_waits.cmake.
# The check's own output is printed; the test's expected message decides.
cmake_minimum_required(VERSION 3.25)
set(root ${WORK}/${CASE})
file(REMOVE_RECURSE ${root})

# Waits every case holds, each allowed: a marked fixed wait (the marker above it or on its line), the
# waits for a condition, and a wait named in a comment or a text only.
file(WRITE ${root}/view/tst_Allowed.cpp [[
void allowed()
{
    // Time passes on purpose: no second request may follow.
    QTest::qWait(200);
    QTest::qWait(50); // Pictures only: the paints settle before the picture.
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    QVERIFY(QTest::qWaitFor([] { return done; }, 5000));
    QVERIFY(spy.wait(1000));
    // An old form, QTest::qWait(100), is named here only.
    const char *text = "QThread::msleep(5)";
}
]])

if(CASE STREQUAL "bare_qwait")
    file(WRITE ${root}/controller/tst_Bare.cpp [[
void bare()
{
    request();
    QTest::qWait(500);
    QCOMPARE(answers, 1);
}
]])
elseif(CASE STREQUAL "marker_too_far")
    # The marker belongs to the wait right below it; one line further it says nothing.
    file(WRITE ${root}/controller/tst_Far.cpp [[
void far()
{
    // Time passes on purpose: nothing may be sent.
    request();
    QTest::qWait(100);
}
]])
elseif(CASE STREQUAL "thread_sleep")
    file(WRITE ${root}/support/Helper.h [[
inline void settle()
{
    QThread::msleep(20);
}
]])
elseif(CASE STREQUAL "std_sleep")
    file(WRITE ${root}/support/Responder.cpp [[
void respond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
}
]])
endif()

execute_process(COMMAND ${PYTHON} ${TOOL} ${root} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REPLACE "${WORK}/" "" output "${output}")
message("${output}exit status ${status}")
