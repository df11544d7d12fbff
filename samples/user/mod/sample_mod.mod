name="Sample mod"
path="mod/sample_mod"
supported_version="1.37.*"
