name="Sample mod"
supported_version="1.37.*"
