# Runs the co_await check (tools/check_coawait_lambdas.py) on a small tree made here, one case per run:
# cmake -DCASE=<case> -DWORK=<folder> -DPYTHON=<python> -DTOOL=<check_coawait_lambdas.py> -P check_coawait.cmake.
# The check's own output is printed; the test's expected message decides.
cmake_minimum_required(VERSION 3.25)
set(root ${WORK}/${CASE})
file(REMOVE_RECURSE ${root})

# What every case holds, each allowed: a lambda given a name first, captures by reference or of this only, an
# awaited value taken into a local before it decides, the init-statement of an if or a switch, a forwarding
# reference, and co_await named in a comment or a text only.
file(WRITE ${root}/view/Allowed.cpp [[
QCoro::Task<> allowed()
{
    std::function<void()> named = [self, path] { self->open(path); };
    co_await run(named);
    co_await run([&] { go(); });
    co_await run([this] { go(); });
    co_await run([&count, this] { ++count; });
    const bool ready = co_await probe();
    if (ready && !stopped)
        co_return;
    if (const auto answer = co_await ask(); !answer)
        co_return;
    switch (const int kind = co_await kindOf(); kind) {
    default:
        break;
    }
    auto &&rows = co_await fetch();
    // Not written as if (co_await probe()) nor as co_await run([self] { }).
    const char *text = "while (co_await more())";
}
]])

set(planted "")
if(CASE STREQUAL "lambda_by_value")
    set(planted [[
    co_await run([self] { self->go(); });
]])
elseif(CASE STREQUAL "reference_default_and_a_copy")
    set(planted [[
    co_await run([&, copy] { use(copy); });
]])
elseif(CASE STREQUAL "if_condition")
    set(planted [[
    if (co_await ready())
        co_return;
]])
elseif(CASE STREQUAL "if_condition_after_its_init")
    set(planted [[
    if (auto x = first(); co_await ready(x))
        co_return;
]])
elseif(CASE STREQUAL "while_condition")
    set(planted [[
    while (!co_await done())
        step();
]])
elseif(CASE STREQUAL "for_condition")
    set(planted [[
    for (int i = 0; co_await more(i); ++i)
        step();
]])
elseif(CASE STREQUAL "switch_condition")
    set(planted [[
    switch (co_await kindOf()) {
    default:
        break;
    }
]])
elseif(CASE STREQUAL "and_operand")
    set(planted [[
    const bool both = first && co_await second();
]])
elseif(CASE STREQUAL "or_operand")
    set(planted [[
    co_return cached || co_await fetch();
]])
elseif(CASE STREQUAL "conditional_operand")
    set(planted [[
    const int n = fast ? 1 : co_await count();
]])
endif()
if(NOT planted STREQUAL "")
    # The planted statement stands on line 3.
    file(WRITE ${root}/controller/Planted.cpp "QCoro::Task<> planted()\n{\n${planted}}\n")
endif()

execute_process(COMMAND ${PYTHON} ${TOOL} ${root} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REPLACE "${WORK}/" "" output "${output}")
if(output STREQUAL "")
    set(output "co_await check: nothing found\n")
endif()
message("${output}exit status ${status}")
