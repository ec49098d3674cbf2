# The journey test drives the headless runner.
add_dependencies(test_projects purlwick-cmd)
