(define included-value 'from-include)
