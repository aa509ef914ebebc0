# skin kit
